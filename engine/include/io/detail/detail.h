#ifndef IO_DETAIL_DETAIL_H
#define IO_DETAIL_DETAIL_H

#include <string>

namespace io
{
namespace detail
{

/** Sets the application-bundle root (read-only resources). Made absolute. Called once at launch. */
void setBundlePath(const std::string& path);

/** Sets the application-data (documents) root. Made absolute. Called once at launch. */
void setAppdataPath(const std::string& path);

/** The application-bundle root; "." until set. */
std::string bundlePath();

/** The application-data root; "." until set. */
std::string appdataPath();

} // detail
} // io

#endif
