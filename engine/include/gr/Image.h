#ifndef GR_IMAGE_H
#define GR_IMAGE_H

#include <gr/ContextObject.h>
#include <gr/SurfaceFormat.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

namespace gr
{

class Context;
class Shader;
class Texture;

/** A drawable picture backed by a texture. */
class Image : public ContextObject
{
public:
	/** A dependent of owner (see gr::ContextObject); none when null. */
	explicit Image(Context* owner = nullptr) :
		ContextObject(CLASS_IMAGE, owner)
	{}
	~Image() override;

	/** Draws the part (srcX, srcY, srcW, srcH) of the image at (x, y), scaled to w x h. */
	virtual void draw(Context* context, float x, float y, int srcX, int srcY, int srcW, int srcH, float w, float h) = 0;

	/** Draws the rectangle (x, y, w, h) with four texture coordinates (top-left, top-right, bottom-left, bottom-right). */
	virtual void draw(Context* context, float x, float y, float w, float h, const math::float2* uv) = 0;

	/** Draws a quad of four corners with four texture coordinates. */
	virtual void draw(Context* context, const math::float3* corners, const math::float2* uv, Shader* shader) = 0;

	/** Draws a quad of four corners with texture coordinates and corner colours. */
	virtual void draw(Context* context, const math::float3* corners, const math::float2* uv, const math::float4* colours, Shader* shader) = 0;

	/** Copies pixels into mip level `level` at (x, y), as gr::Texture::blt. */
	virtual void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) = 0;

	virtual void clear() = 0;
	virtual int width() const = 0;
	virtual int height() const = 0;
	virtual SurfaceFormat format() const = 0;
	virtual void getData(void** data, int* pitch) const = 0;

	/** The backing texture; the base answers null. */
	virtual Texture* getTexture() const;
};

} // gr

#endif // GR_IMAGE_H
