/*
 * Holds an exception's Format and the message formatted from it once at construction, which what()
 * returns. Each Throwable built from a Format is logged as a warning when it is created.
 */
#include <lang/Throwable.h>
#include <lang/log.h>

namespace lang
{

Throwable::Throwable() {}

Throwable::Throwable(const Format& format) :
	m_format(format),
	m_message(format.format())
{
	log::log("Throwable", __FILE__, "Throwable", __LINE__, log::WARNING, "Created Throwable( \"%s\" )", Throwable::what());
}

// A copy takes the formatted message as it is, so it neither formats nor logs again.
Throwable::Throwable(const Throwable& other) :
	std::exception(other),
	m_format(other.m_format),
	m_message(other.m_message)
{}

Throwable& Throwable::operator=(const Throwable& other)
{
	std::exception::operator=(other);
	m_format = other.m_format;
	m_message = other.m_message;
	return *this;
}

Throwable::~Throwable() {}

const char* Throwable::what() const noexcept
{
	return m_message.c_str();
}

} // lang
