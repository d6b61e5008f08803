#ifndef LANG_PTR_H
#define LANG_PTR_H

#include <lang/Assert.h>
#include <lang/Object.h>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace lang
{

/**
 * Intrusive smart pointer to a lang::Object.
 *
 * Assignment first adds a reference to the new object, then stores it, then
 * releases the old one, so assigning the held object again is safe.
 * The element type may be incomplete where a Ptr is declared; it must be
 * complete wherever a Ptr is constructed, assigned or destroyed.
 */
template<class T>
class Ptr
{
public:
	typedef T element_type;

	Ptr() noexcept :
		m_ptr(nullptr)
	{}

	Ptr(std::nullptr_t) noexcept :
		m_ptr(nullptr)
	{}

	Ptr(T* p) noexcept :
		m_ptr(p)
	{
		if (m_ptr)
			m_ptr->addReference();
	}

	Ptr(const Ptr& other) noexcept :
		m_ptr(other.m_ptr)
	{
		if (m_ptr)
			m_ptr->addReference();
	}

	Ptr(Ptr&& other) noexcept :
		m_ptr(other.m_ptr)
	{
		other.m_ptr = nullptr;
	}

	/** Implicit conversion from a pointer to a derived class. */
	template<class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
	Ptr(const Ptr<U>& other) noexcept :
		m_ptr(other.get())
	{
		if (m_ptr)
			m_ptr->addReference();
	}

	~Ptr()
	{
		if (m_ptr)
			m_ptr->release();
	}

	Ptr& operator=(T* p) noexcept
	{
		if (p)
			p->addReference();
		T* old = m_ptr;
		m_ptr = p;
		if (old)
			old->release();
		return *this;
	}

	Ptr& operator=(const Ptr& other) noexcept
	{
		return *this = other.m_ptr;
	}

	Ptr& operator=(Ptr&& other) noexcept
	{
		if (this != &other)
		{
			T* old = m_ptr;
			m_ptr = other.m_ptr;
			other.m_ptr = nullptr;
			if (old)
				old->release();
		}
		return *this;
	}

	template<class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
	Ptr& operator=(const Ptr<U>& other) noexcept
	{
		return *this = static_cast<T*>(other.get());
	}

	/** The held object; stops the process when empty. */
	T* operator->() const
	{
		LANG_ASSERT(m_ptr);
		return m_ptr;
	}

	/** The held object; stops the process when empty. */
	T& operator*() const
	{
		LANG_ASSERT(m_ptr);
		return *m_ptr;
	}

	/** The raw pointer (null when empty); lends the object without a reference. */
	T* get() const noexcept { return m_ptr; }

	explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
	T* m_ptr;
};

template<class T, class U>
inline bool operator==(const Ptr<T>& a, const Ptr<U>& b) noexcept
{
	return a.get() == b.get();
}
template<class T, class U>
inline bool operator!=(const Ptr<T>& a, const Ptr<U>& b) noexcept
{
	return a.get() != b.get();
}
template<class T, class U>
inline bool operator==(const Ptr<T>& a, U* b) noexcept
{
	return a.get() == b;
}
template<class T, class U>
inline bool operator!=(const Ptr<T>& a, U* b) noexcept
{
	return a.get() != b;
}
template<class T, class U>
inline bool operator==(U* a, const Ptr<T>& b) noexcept
{
	return a == b.get();
}
template<class T, class U>
inline bool operator!=(U* a, const Ptr<T>& b) noexcept
{
	return a != b.get();
}
template<class T>
inline bool operator==(const Ptr<T>& a, std::nullptr_t) noexcept
{
	return !a;
}
template<class T>
inline bool operator!=(const Ptr<T>& a, std::nullptr_t) noexcept
{
	return static_cast<bool>(a);
}
template<class T>
inline bool operator==(std::nullptr_t, const Ptr<T>& a) noexcept
{
	return !a;
}
template<class T>
inline bool operator!=(std::nullptr_t, const Ptr<T>& a) noexcept
{
	return static_cast<bool>(a);
}

/** Orders by pointer value, for ordered containers. */
template<class T, class U>
inline bool operator<(const Ptr<T>& a, const Ptr<U>& b) noexcept
{
	typedef typename std::common_type<T*, U*>::type P;
	return std::less<P>()(a.get(), b.get());
}

} // lang

namespace std
{
template<class T>
struct hash<lang::Ptr<T>>
{
	size_t operator()(const lang::Ptr<T>& p) const noexcept { return hash<T*>()(p.get()); }
};
} // std

#endif // LANG_PTR_H
