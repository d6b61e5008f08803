#version 100
#define DESATURATE

technique Default
{
	pass P0
	{
		VertexShader = 2d-sprite.vert;
		PixelShader = 2d-sprite-alpha.frag;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = TRUE;
		BlendFuncSrc = ONE;
		BlendFuncDst = ONE_MINUS_SRC_ALPHA;
	}
}
