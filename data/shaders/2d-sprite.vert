// Sprite: position in normalised device coordinates, one texture coordinate.
uniform mat4 PROJTM;
uniform mat4 WORLDTM;

attribute vec3 DT_POSITION;
attribute vec2 DT_TEX0;

varying vec2 v_uv;

void main()
{
	v_uv = DT_TEX0;
	gl_Position = PROJTM * WORLDTM * vec4(DT_POSITION, 1.0);
}
