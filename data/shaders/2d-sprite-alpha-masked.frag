// Material (BASEMAP) cut out by the alpha of a mask (BASEMAP1), straight alpha, faded by the alpha factor.
precision mediump float;

uniform sampler2D BASEMAP;
uniform sampler2D BASEMAP1;
uniform float ALPHA_FACTOR;

varying vec2 v_uv0;
varying vec2 v_uv1;

void main()
{
	vec4 material = texture2D(BASEMAP, v_uv0);
	float mask = texture2D(BASEMAP1, v_uv1).a;
	gl_FragColor = vec4(material.rgb, material.a * mask * ALPHA_FACTOR);
}
