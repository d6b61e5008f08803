/*
 * Base behaviour for graphics objects bound to a Context. Each object links itself into its owning
 * Context when constructed and unlinks when destroyed. Once it is marked orphaned, any access
 * through liveContext throws. The scoped Lock pairs lock and unlock calls, which do nothing at
 * this level. The file also holds empty destructors and default bodies for Texture, Image,
 * Primitive and Shader, the shader parameter name table, and the default 2D render state.
 */
#include <gr/ContextObject.h>
#include <gr/BaseTexture.h>
#include <gr/Context.h>
#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <gr/Texture.h>

namespace gr
{

// Scoped lock: the constructor locks and the destructor unlocks, so an exception thrown between
// them still releases the object; obj must not be null.
ContextObject::Lock::Lock(ContextObject* obj, LockType type) :
	m_obj(obj)
{
	m_obj->lock(type);
}

ContextObject::Lock::~Lock()
{
	m_obj->unlock();
}

ContextObject::ContextObject(ClassId classId, Context* owner) :
	m_classId(classId),
	m_owner(owner),
	m_orphaned(false),
	m_newer(nullptr),
	m_older(nullptr)
{
	// A null owner is allowed, and such an object is never linked or unlinked.
	if (m_owner)
		m_owner->link(this);
}

ContextObject::~ContextObject()
{
	if (m_owner)
		m_owner->unlink(this);
}

const char* ContextObject::toString(ClassId classId)
{
	switch (classId)
	{
	case CLASS_PRIMITIVE: return "Primitive";
	case CLASS_SHADER: return "Shader";
	case CLASS_TEXTURE: return "Texture";
	case CLASS_IMAGE: return "Image";
	}
	// Any class id without a case, including unknown values, reports the generic name.
	return "Object";
}

void ContextObject::checkContext() const
{
	if (m_orphaned)
		throw GraphicsException(lang::Format("{0} used after its context was destroyed", toString(m_classId)));
}

// Throws GraphicsException rather than hand out a context that has already been destroyed.
Context* ContextObject::liveContext() const
{
	checkContext();
	return m_owner;
}

void ContextObject::contextDestroyed() noexcept
{
}

void ContextObject::lock(LockType)
{
}

void ContextObject::unlock()
{
}

// The base class is never really locked, so it always reports read-write access.
ContextObject::LockType ContextObject::locked() const
{
	return LOCK_READWRITE;
}

BaseTexture::~BaseTexture()
{
}

Texture::~Texture()
{
}

Image::~Image()
{
}

Texture* Image::getTexture() const
{
	return nullptr;
}

Primitive::~Primitive()
{
}

void Primitive::setPerspectiveCorrection(int)
{
}

void Primitive::setOpacity(int)
{
}

void Primitive::setWireframeColor(int)
{
}

Shader::~Shader()
{
}

const char* Shader::toString(ParamType param)
{
	static const char* const NAMES[PARAM_COUNT] =
		{
			"NONE",
			"CAMERAP",
			"WORLDTM",
			"VIEWTM",
			"VIEWTMINV",
			"VIEWPROJTM",
			"PROJTM",
			"TOTALTM",
			"BONEWORLDTM",
			"TIME",
			"LIGHTP0",
			"LIGHTP1",
			"LIGHTP2",
			"LIGHTP3",
			"LIGHTP4",
			"LIGHTP5",
			"LIGHTP6",
			"LIGHTP7",
			"LIGHTC0",
			"LIGHTC1",
			"LIGHTC2",
			"LIGHTC3",
			"LIGHTC4",
			"LIGHTC5",
			"LIGHTC6",
			"LIGHTC7",
		};
	// Out-of-range parameters give an empty string instead of reading past the table; NAMES must
	// list one entry per ParamType in enum order.
	if (param < 0 || param >= PARAM_COUNT)
		return "";
	return NAMES[param];
}

// Defaults are a clip rectangle wide enough for any practical screen, an identity 2x2 matrix and
// transform, unit scale, and full alpha and saturation.
RenderState2D::RenderState2D() :
	clipRect(-32000, -32000, 32000, 32000),
	m00(1),
	m01(0),
	m10(0),
	m11(1),
	x(0),
	y(0),
	scaleX(1),
	scaleY(1),
	pivotX(0),
	pivotY(0),
	reserved0(0),
	reserved1(0),
	alphaFactor(1.0f),
	colorSaturation(1.0f),
	angle(0),
	pretransformed(false),
	transform(1.0f),
	reservedFlag(true),
	reservedInt0(1),
	reservedInt1(5)
{
}

} // gr
