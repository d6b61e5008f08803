// Masked sprite: material coordinates (DT_TEX0) and mask coordinates (DT_TEX1).
uniform mat4 PROJTM;
uniform mat4 WORLDTM;

attribute vec3 DT_POSITION;
attribute vec2 DT_TEX0;
attribute vec2 DT_TEX1;

varying vec2 v_uv0;
varying vec2 v_uv1;

void main()
{
	v_uv0 = DT_TEX0;
	v_uv1 = DT_TEX1;
	gl_Position = PROJTM * WORLDTM * vec4(DT_POSITION, 1.0);
}
