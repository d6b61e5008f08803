// Vertex colour blended by its alpha times the alpha factor.
precision mediump float;

uniform float ALPHA_FACTOR;
uniform float COLOR_SATURATION;

varying vec4 v_color;

void main()
{
	float luma = dot(v_color.rgb, vec3(0.299, 0.587, 0.114));
	gl_FragColor = vec4(mix(vec3(luma), v_color.rgb, COLOR_SATURATION), v_color.a * ALPHA_FACTOR);
}
