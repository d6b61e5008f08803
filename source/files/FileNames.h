#ifndef FILES_FILENAMES_H
#define FILES_FILENAMES_H

#include <string>

namespace files
{

/**
 * Why a file or folder name given by a script is refused, or "" when it is
 * accepted. A name stays inside the folder it is resolved against (the
 * documents folder or the bundle's data folder): it is not empty, not
 * absolute, has no ".." part, no empty folder name ("a//b", "a/"), no
 * backslash and no NUL byte. The rule is the engine's (io::refuseFileName),
 * so its resource and video loaders refuse the same names.
 */
std::string refuseFileName(const std::string& name);

} // files

#endif // FILES_FILENAMES_H
