// Opaque sprite. FULL_COLOR (the FullColor technique, for colour saturation
// 1) leaves out the mix towards grey.
precision mediump float;

uniform sampler2D BASEMAP;
#ifndef FULL_COLOR
uniform float COLOR_SATURATION;
#endif

varying vec2 v_uv;

void main()
{
	vec4 c = texture2D(BASEMAP, v_uv);
#ifndef FULL_COLOR
	float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
	c.rgb = mix(vec3(luma), c.rgb, COLOR_SATURATION);
#endif
	gl_FragColor = c;
}
