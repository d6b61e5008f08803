// Opaque sprite.
precision mediump float;

uniform sampler2D BASEMAP;
uniform float COLOR_SATURATION;

varying vec2 v_uv;

void main()
{
	vec4 c = texture2D(BASEMAP, v_uv);
	float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
	gl_FragColor = vec4(mix(vec3(luma), c.rgb, COLOR_SATURATION), c.a);
}
