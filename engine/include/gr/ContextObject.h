#ifndef GR_CONTEXTOBJECT_H
#define GR_CONTEXTOBJECT_H

#include <lang/Object.h>
#include <lang/Ptr.h>

namespace gr
{

class Context;

/**
 * Base of every object a gr::Context creates (primitives, shaders, textures,
 * images).
 *
 * Ownership: the context's create operations return a lang::Ptr; whoever
 * holds a lang::Ptr owns a share of the object. The object does not own its
 * context: it is a dependent, linked into the context's registry for as long
 * as both live. When the context is destroyed it frees the back-end
 * resources of every dependent still alive (GL names, programs) and cuts its
 * link, so the object stays a valid empty shell: releasing it afterwards
 * makes no back-end call and touches no context, and any operation that
 * would need the context raises GraphicsException "{kind} used after its
 * context was destroyed" ("Texture", "Image", "Primitive", "Shader"). Plain
 * accessors of the object's own fields (size, format, name) keep answering.
 *
 * An object made without a context (a test double, say) has no link and
 * never raises that exception. A context and its dependents belong to the
 * thread of the context's GL context.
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

	/** Links the object into the registry of owner (none when null). */
	explicit ContextObject(ClassId classId, Context* owner = nullptr);

	/** Unlinks the object from its context's registry. */
	~ContextObject() override;

	/** Begins access of the given kind; empty in the base. */
	virtual void lock(LockType type);

	/** Ends the access begun by lock; empty in the base. */
	virtual void unlock();

	/** The current lock mode; the base answers LOCK_READWRITE. */
	virtual LockType locked() const;

	ClassId classId() const { return m_classId; }

	/** The context that made the object; null for an object made without one and once that context is destroyed. */
	Context* owner() const { return m_owner; }

	/** True once the context that made the object was destroyed. */
	bool orphaned() const { return m_orphaned; }

	/** @exception GraphicsException "{kind} used after its context was destroyed" when orphaned. */
	void checkContext() const;

	/** "Texture", "Image", "Primitive" or "Shader". */
	static const char* toString(ClassId classId);

protected:
	/**
	 * The owning context, for operations that need it (null for an object
	 * made without one).
	 * @exception GraphicsException "{kind} used after its context was destroyed" when orphaned.
	 */
	Context* liveContext() const;

	/**
	 * Called once by the owning context while it is destroyed, before the
	 * link is cut (owner() still answers, and the back-end can still be
	 * called): frees what the object holds in the back-end, so that its own
	 * destructor later has nothing left to free. Empty in the base; must not
	 * throw.
	 */
	virtual void contextDestroyed() noexcept;

private:
	friend class Context;

	ClassId m_classId;
	Context* m_owner;
	bool m_orphaned;
	// Neighbours in the owner's registry (newer, older).
	ContextObject* m_newer;
	ContextObject* m_older;

	ContextObject(const ContextObject&) = delete;
	ContextObject& operator=(const ContextObject&) = delete;
};

} // gr

#endif // GR_CONTEXTOBJECT_H
