#ifndef IO_PATHNAME_H
#define IO_PATHNAME_H

#include <string>

namespace io
{

/**
 * A normalised path split into parts, without touching the file system.
 * Back-slashes become slashes, "." segments and "dir/.." pairs are folded.
 *
 * Parts: full path, drive (up to and including the first ':'), directory
 * (up to and including the last '/'), base name (file name without its
 * extension) and extension (from the last '.' of the file name, dot included).
 */
class PathName
{
public:
	/** Empty path. */
	PathName();

	/** Parses path. */
	PathName(const std::string& path);

	/** Joins dir and name with one '/' and parses the result (a leading '/' of name is dropped when dir is not empty). */
	PathName(const std::string& dir, const std::string& name);

	PathName(const PathName& other);
	PathName& operator=(const PathName& other);
	~PathName();

	/** Parent directory: a/b/c.png gives a/b, a/b/ gives a; empty when the path has no '/'. */
	PathName parent() const;

	/** Base name followed by the extension. */
	std::string filename() const;

	const char* fullPath() const;
	const char* drive() const;
	const char* directory() const;
	const char* basename() const;
	const char* suffix() const;

private:
	std::string m_fullPath;
	std::string m_drive;
	std::string m_directory;
	std::string m_basename;
	std::string m_suffix;

	void parse(const std::string& dir, const std::string* name);
};

} // io

#endif
