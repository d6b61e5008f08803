#ifndef LANG_OBJECT_H
#define LANG_OBJECT_H

#include <atomic>

namespace lang
{

/**
 * Root of the engine's shared classes. Holds an intrusive reference count
 * managed by lang::Ptr. The count starts at 0 and is never copied with the object.
 * The count is atomic so objects may be shared across threads.
 */
class Object
{
public:
	Object() noexcept :
		m_refs(0)
	{}

	/** A copy starts unreferenced, whatever the source's count. */
	Object(const Object&) noexcept :
		m_refs(0)
	{}

	/** Assignment leaves both counts as they were. */
	Object& operator=(const Object&) noexcept { return *this; }

	virtual ~Object() = default;

	/** Adds one reference. */
	void addReference() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }

	/**
	 * Drops one reference; dropping the last one deletes the object through
	 * its virtual destructor. Releasing an object whose count is already 0 or
	 * less only decrements it.
	 */
	void release() const noexcept
	{
		if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
			delete this;
	}

	/** Current reference count (for diagnostics and tests). */
	int references() const noexcept { return m_refs.load(std::memory_order_relaxed); }

private:
	mutable std::atomic<int> m_refs;
};

} // lang

#endif // LANG_OBJECT_H
