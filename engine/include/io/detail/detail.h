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

/**
 * Marks the application-data root as a folder nothing can be written to
 * (a read-only file system, no write permission). The game then plays
 * without saving: the writers that save by themselves (user defaults,
 * analytics archives, the exit saves) skip their saves quietly, the start
 * having said once that progress will not be kept.
 */
void setAppdataReadOnly(bool readOnly);

/** True when path lies in the application-data root and that root was marked read-only. */
bool savesRefused(const std::string& path);

} // detail
} // io

#endif
