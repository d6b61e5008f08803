#version 100
#define DESATURATE

technique Default
{
	pass P0
	{
		VertexShader = 2d-vertexcolor.vert;
		PixelShader = 2d-vertexcolor.frag;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = FALSE;
		BlendFuncSrc = ONE;
		BlendFuncDst = ZERO;
	}
}
