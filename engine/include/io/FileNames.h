#ifndef IO_FILENAMES_H
#define IO_FILENAMES_H

#include <string>

namespace io
{

/**
 * Why a file or folder name given by a script is refused, or "" when it is
 * accepted. A name stays inside the folder it is resolved against (the
 * documents folder or the bundle's data folder): it is not empty, not
 * absolute, has no ".." part, no empty folder name ("a//b", "a/"), no
 * backslash and no NUL byte.
 */
std::string refuseFileName(const std::string& name);

/**
 * The absolute path with every symbolic link resolved, or "" when it names
 * nothing (a missing file or folder) or cannot be resolved (why in *error
 * when given; empty for a missing one).
 */
std::string realPath(const std::string& path, std::string* error = nullptr);

/**
 * Why the file at path is refused as one of folder's, or "" when it is not:
 * once every symbolic link in both is resolved, the file must lie below the
 * folder, so neither ".." in the path nor a link inside the folder leads
 * out of it. A path that names nothing is not refused (opening it fails on
 * its own); one that cannot be resolved (a loop of links, no permission) or
 * a folder that names nothing is.
 */
std::string refuseOutsideFolder(const std::string& path, const std::string& folder);

/**
 * A free name beside path for a file set aside: path, mark (".bad",
 * ".unreadable"), "-" and the UTC time as 20240518T101502Z, with "-2",
 * "-3", ... behind it while that name is taken, so no file set aside ever
 * replaces an earlier one.
 */
std::string asideName(const std::string& path, const std::string& mark);

} // io

#endif // IO_FILENAMES_H
