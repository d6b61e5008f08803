#ifndef GR_TEXTURE_H
#define GR_TEXTURE_H

#include <gr/BaseTexture.h>
#include <gr/Rect.h>
#include <string>

namespace gr
{

/** A two-dimensional texture of a context. */
class Texture : public BaseTexture
{
public:
	/** A dependent of owner (see gr::ContextObject); none when null. */
	explicit Texture(Context* owner = nullptr) :
		BaseTexture(CLASS_TEXTURE, owner)
	{}
	~Texture() override;

	/**
	 * Copies a width x height block of pixels (rows pitch bytes apart, in
	 * format) into mip level `level` at (x, y).
	 */
	virtual void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) = 0;

	/** Clears the texture's contents. */
	virtual void clear() = 0;

	/** (0, 0, width, height). */
	virtual Rect rect() const = 0;

	/** The texture's pixel data and row pitch, where the back-end keeps a copy. */
	virtual void getData(void** data, int* pitch) const = 0;

	virtual const std::string& getName() const = 0;
	virtual void setName(const std::string& name) = 0;
};

} // gr

#endif // GR_TEXTURE_H
