#ifndef GR_BASETEXTURE_H
#define GR_BASETEXTURE_H

#include <gr/ContextObject.h>
#include <gr/SurfaceFormat.h>

namespace gr
{

/** What a shader samples: a texture of a size and a format. */
class BaseTexture : public ContextObject
{
public:
	explicit BaseTexture(ClassId classId, Context* owner = nullptr) :
		ContextObject(classId, owner)
	{}
	~BaseTexture() override;

	virtual int width() const = 0;
	virtual int height() const = 0;
	virtual SurfaceFormat format() const = 0;
};

} // gr

#endif // GR_BASETEXTURE_H
