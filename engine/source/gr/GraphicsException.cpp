/*
 * Out-of-line destructor for GraphicsException; it does nothing.
 */
#include <gr/GraphicsException.h>

namespace gr
{

GraphicsException::~GraphicsException()
{
}

} // gr
