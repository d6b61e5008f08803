#ifndef LANG_FUNCTOR_H
#define LANG_FUNCTOR_H

#include <type_traits>
#include <utility>

namespace lang
{

/** Applies a member-function pointer to an object (virtual functions dispatch as usual). */
template<class R, class F, class T, class... A>
inline R callFunc(F f, T obj, A&&... args)
{
	return ((*obj).*f)(std::forward<A>(args)...);
}

/** A bound call. */
class FuncBase
{
public:
	/** Runs the call. */
	virtual void operator()() = 0;

	/** A heap copy of the same call. */
	virtual FuncBase* clone() const = 0;

	virtual ~FuncBase() {}
};

/** A member function without argument bound to an object (the object is borrowed). */
template<class R, class F, class T>
class Func1 : public FuncBase
{
public:
	Func1(F f, T obj) :
		m_f(f),
		m_obj(obj)
	{}

	void operator()() override { callFunc<R>(m_f, m_obj); }

	FuncBase* clone() const override { return new Func1(*this); }

private:
	F m_f;
	T m_obj;
};

/**
 * A member function with one argument bound to an object (borrowed) and an
 * argument value (copied at binding and by clone()).
 */
template<class R, class F, class T, class A>
class Func2 : public FuncBase
{
public:
	Func2(F f, T obj, const A& arg) :
		m_f(f),
		m_obj(obj),
		m_arg(arg)
	{}

	void operator()() override { callFunc<R>(m_f, m_obj, m_arg); }

	FuncBase* clone() const override { return new Func2(*this); }

private:
	F m_f;
	T m_obj;
	A m_arg;
};

/**
 * Owns one bound call. Made from (member function, object) or
 * (member function, object, argument); the object must outlive every use.
 */
class Functor
{
public:
	template<class R, class C, class T>
	Functor(R (C::*f)(), T* obj) :
		m_func(new Func1<R, R (C::*)(), T*>(f, obj))
	{}

	template<class R, class C, class T>
	Functor(R (C::*f)() const, T* obj) :
		m_func(new Func1<R, R (C::*)() const, T*>(f, obj))
	{}

	template<class R, class C, class T, class A, class B>
	Functor(R (C::*f)(A), T* obj, const B& arg) :
		m_func(new Func2<R, R (C::*)(A), T*, typename std::decay<A>::type>(f, obj, arg))
	{}

	template<class R, class C, class T, class A, class B>
	Functor(R (C::*f)(A) const, T* obj, const B& arg) :
		m_func(new Func2<R, R (C::*)(A) const, T*, typename std::decay<A>::type>(f, obj, arg))
	{}

	/** Holds a clone of a ready call. */
	explicit Functor(const FuncBase& func) :
		m_func(func.clone())
	{}

	Functor(const Functor& other) :
		m_func(other.m_func->clone())
	{}

	Functor& operator=(const Functor& other)
	{
		if (this != &other)
		{
			FuncBase* f = other.m_func->clone();
			delete m_func;
			m_func = f;
		}
		return *this;
	}

	~Functor() { delete m_func; }

	/** Runs the call. */
	void operator()() { (*m_func)(); }

	/** The bound call. */
	const FuncBase& func() const { return *m_func; }

private:
	FuncBase* m_func;
};

} // lang

#endif // LANG_FUNCTOR_H
