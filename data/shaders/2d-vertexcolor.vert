// Vertex colour: position in normalised device coordinates, colour per vertex.
uniform mat4 PROJTM;
uniform mat4 WORLDTM;

attribute vec3 DT_POSITION;
attribute vec4 DT_DIFFUSE;

varying vec4 v_color;

void main()
{
	v_color = DT_DIFFUSE;
	gl_Position = PROJTM * WORLDTM * vec4(DT_POSITION, 1.0);
}
