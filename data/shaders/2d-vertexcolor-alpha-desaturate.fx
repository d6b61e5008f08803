#version 100
#define DESATURATE

technique Default
{
	pass P0
	{
		VertexShader = 2d-vertexcolor.vert;
		PixelShader = 2d-vertexcolor-alpha.frag;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = TRUE;
		BlendFuncSrc = SRC_ALPHA;
		BlendFuncDst = ONE_MINUS_SRC_ALPHA;
	}
}
