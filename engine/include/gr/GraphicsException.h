#ifndef GR_GRAPHICSEXCEPTION_H
#define GR_GRAPHICSEXCEPTION_H

#include <lang/Exception.h>
#include <lang/Format.h>

namespace gr
{

/** Failure of the renderer or of its formats. */
class GraphicsException : public lang::Exception
{
public:
	GraphicsException() {}
	explicit GraphicsException(const lang::Format& message) :
		lang::Exception(message)
	{}
	~GraphicsException() override;
};

} // gr

#endif // GR_GRAPHICSEXCEPTION_H
