#ifndef IO_OUTPUTSTREAM_H
#define IO_OUTPUTSTREAM_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Abstract byte output stream. Like io::InputStream it doubles as a decorator
 * base: a stream may own (lang::Ptr) or borrow (reference) another stream and
 * forwards every operation it does not override.
 */
class OutputStream : public lang::Object
{
public:
	/** Stand-alone stream: the subclass overrides every operation. */
	OutputStream();

	/** Borrows target (not owned; it must outlive this stream). */
	explicit OutputStream(OutputStream& target);

	/** Owns stream (reference count +1). A null pointer makes a stand-alone stream. */
	explicit OutputStream(const lang::Ptr<OutputStream>& stream);

	OutputStream(const OutputStream&) = delete;
	OutputStream& operator=(const OutputStream&) = delete;

	~OutputStream() override;

	/** Writes all count bytes; failures are io::IOException. */
	virtual void write(const void* data, int count);

	/** Name of the stream for messages. */
	virtual std::string toString() const;

	/** The wrapped stream: the borrowed one if any, else the owned one, else null. */
	OutputStream* getEmbeddedStream() const;

private:
	lang::Ptr<OutputStream> m_embedded;
	OutputStream* m_target;
};

} // io

#endif
