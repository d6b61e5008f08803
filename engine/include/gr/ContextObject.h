#ifndef GR_CONTEXTOBJECT_H
#define GR_CONTEXTOBJECT_H

#include <lang/Object.h>
#include <lang/Ptr.h>

namespace gr
{

/**
 * Base of every object a gr::Context creates (primitives, shaders, textures,
 * images). The context returns them without a reference: the caller takes
 * the first one by storing the pointer in a lang::Ptr.
 */
class ContextObject : public lang::Object
{
public:
	enum ClassId
	{
		CLASS_PRIMITIVE = 0,
		CLASS_SHADER = 1,
		CLASS_TEXTURE = 2,
		CLASS_IMAGE = 4,
	};

	enum LockType
	{
		/** The only mode a texture accepts. */
		LOCK_READ = 1,
		/** Writers of vertex data. */
		LOCK_WRITE = 2,
		LOCK_READWRITE = 3,
	};

	/**
	 * Scope lock: locks the object (and keeps a reference to it) for the
	 * lifetime of the guard. The object must not be null.
	 */
	class Lock
	{
	public:
		Lock(ContextObject* obj, LockType type);
		~Lock();

		Lock(const Lock&) = delete;
		Lock& operator=(const Lock&) = delete;

	private:
		lang::Ptr<ContextObject> m_obj;
	};

	explicit ContextObject(ClassId classId) :
		m_classId(classId)
	{}
	~ContextObject() override;

	/** Begins access of the given kind; empty in the base. */
	virtual void lock(LockType type);

	/** Ends the access begun by lock; empty in the base. */
	virtual void unlock();

	/** The current lock mode; the base answers LOCK_READWRITE. */
	virtual LockType locked() const;

	ClassId classId() const { return m_classId; }

private:
	ClassId m_classId;

	ContextObject(const ContextObject&) = delete;
	ContextObject& operator=(const ContextObject&) = delete;
};

} // gr

#endif // GR_CONTEXTOBJECT_H
