// Opaque vertex colour. With DESATURATE (the "-desaturate" effect, for a
// colour saturation other than 1) the colour is mixed towards its grey.
precision mediump float;

#ifdef DESATURATE
uniform float COLOR_SATURATION;
#endif

varying vec4 v_color;

void main()
{
	vec4 c = v_color;
#ifdef DESATURATE
	float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
	c.rgb = mix(vec3(luma), c.rgb, COLOR_SATURATION);
#endif
	gl_FragColor = c;
}
