#ifndef LANG_MUTEX_H
#define LANG_MUTEX_H

#include <lang/Ptr.h>

namespace lang
{

/**
 * Recursive mutex: the owning thread may lock again; each lock needs its unlock.
 * Copies share the same underlying mutex. Usable with std::lock_guard.
 */
class Mutex
{
public:
	Mutex();
	Mutex(const Mutex& other);
	Mutex& operator=(const Mutex& other);
	~Mutex();

	void lock();
	void unlock();

	class MutexImpl;

private:
	Ptr<MutexImpl> m_impl;
};

} // lang

#endif // LANG_MUTEX_H
