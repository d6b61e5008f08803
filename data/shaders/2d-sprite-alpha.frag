// Sprite with premultiplied alpha (blended ONE, ONE_MINUS_SRC_ALPHA), faded by
// the alpha factor. With DESATURATE (the "-desaturate" effect, for a colour
// saturation other than 1) the colour is mixed towards its grey.
precision mediump float;

uniform sampler2D BASEMAP;
uniform float ALPHA_FACTOR;
#ifdef DESATURATE
uniform float COLOR_SATURATION;
#endif

varying vec2 v_uv;

void main()
{
	vec4 c = texture2D(BASEMAP, v_uv);
#ifdef DESATURATE
	float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
	c.rgb = mix(vec3(luma), c.rgb, COLOR_SATURATION);
#endif
	gl_FragColor = c * ALPHA_FACTOR;
}
