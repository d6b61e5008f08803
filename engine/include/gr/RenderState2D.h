#ifndef GR_RENDERSTATE2D_H
#define GR_RENDERSTATE2D_H

#include <gr/Rect.h>
#include <math/float4x4.h>

namespace gr
{

/**
 * The context's 2-D placement record, read by the 2-D drawing operations,
 * the render batcher and image drawing. Plain and copyable; the default
 * constructor gives the identity state.
 */
class RenderState2D
{
public:
	/** Clip rectangle; (-32000, -32000, 32000, 32000) means no clipping. */
	Rect clipRect;
	/** Rotation: a local offset (u, v) becomes (m00*u + m10*v, m01*u + m11*v). */
	float m00;
	float m01;
	float m10;
	float m11;
	/** Position. */
	float x;
	float y;
	/** Scale of the final screen coordinates. */
	float scaleX;
	float scaleY;
	/** Point about which the rotation turns, relative to the shape's origin. */
	float pivotX;
	float pivotY;
	/** Carried, not interpreted. */
	float reserved0;
	float reserved1;
	/** Passed to the shader parameter "ALPHA_FACTOR"; other than 1 selects alpha shaders. */
	float alphaFactor;
	/** Passed to the shader parameter "COLOR_SATURATION". */
	float colorSaturation;
	/** Angle (radians) the rotation was built from. */
	float angle;
	/** Corners passed through without mapping or culling by image drawing. */
	bool pretransformed;
	/** Applied by the batcher when it draws. */
	math::float4x4 transform;
	/** Carried, not interpreted. */
	bool reservedFlag;
	int reservedInt0;
	int reservedInt1;

	RenderState2D();
};

} // gr

#endif // GR_RENDERSTATE2D_H
