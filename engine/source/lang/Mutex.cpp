/*
 * Wraps a recursive pthread mutex, so a thread that holds it may lock it again as long as each
 * lock is matched by an unlock. Copies and assignments share one MutexImpl, so every copy locks
 * the same mutex, which lives until the last copy goes.
 */
#include <lang/Mutex.h>
#include <pthread.h>

namespace lang
{

class Mutex::MutexImpl : public Object
{
public:
	pthread_mutex_t mutex;

	MutexImpl()
	{
		pthread_mutexattr_t attr;
		pthread_mutexattr_init(&attr);
		pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
		pthread_mutex_init(&mutex, &attr);
		pthread_mutexattr_destroy(&attr);
	}

	~MutexImpl() override
	{
		pthread_mutex_destroy(&mutex);
	}
};

Mutex::Mutex() :
	m_impl(new MutexImpl)
{}

Mutex::Mutex(const Mutex& other) :
	m_impl(other.m_impl)
{}

Mutex& Mutex::operator=(const Mutex& other)
{
	m_impl = other.m_impl;
	return *this;
}

Mutex::~Mutex() {}

void Mutex::lock()
{
	pthread_mutex_lock(&m_impl->mutex);
}

void Mutex::unlock()
{
	pthread_mutex_unlock(&m_impl->mutex);
}

} // lang
