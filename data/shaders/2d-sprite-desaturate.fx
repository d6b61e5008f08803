#version 100
#define DESATURATE

technique Default
{
	pass P0
	{
		VertexShader = 2d-sprite.vert;
		PixelShader = 2d-sprite.frag;
		EnableCulling = FALSE;
		EnableDepthTest = FALSE;
		EnableDepthMask = FALSE;
		EnableBlending = FALSE;
		BlendFuncSrc = ONE;
		BlendFuncDst = ZERO;
	}
}
