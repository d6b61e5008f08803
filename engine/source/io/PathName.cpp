#include <io/PathName.h>
#include <vector>

namespace io
{

namespace
{

/** Splits s at every '/', keeping empty pieces. */
std::vector<std::string> splitSegments(const std::string& s)
{
	std::vector<std::string> out;
	size_t start = 0;
	for (;;)
	{
		const size_t slash = s.find('/', start);
		if (slash == std::string::npos)
		{
			out.push_back(s.substr(start));
			return out;
		}
		out.push_back(s.substr(start, slash - start));
		start = slash + 1;
	}
}

/**
 * Folds "." and "dir/.." segments. Only whole segments followed by a '/'
 * are folded: a final "." or ".." stays, and names that merely contain or
 * end in dots ("a..b.png", "b.") are ordinary names. Folding stops at a
 * leading ".." that has nothing left to cancel; at the root of an absolute
 * path a ".." is dropped.
 */
std::string foldDots(const std::string& path)
{
	const std::vector<std::string> segs = splitSegments(path);
	const bool absolute = !path.empty() && path[0] == '/';
	std::vector<std::string> out;
	size_t i = 0;
	for (; i < segs.size(); ++i)
	{
		const std::string& seg = segs[i];
		const bool last = i + 1 == segs.size();
		if (last)
		{
			out.push_back(seg);
			continue;
		}
		if (seg == ".")
			continue;
		if (seg == "..")
		{
			if (absolute && out.size() == 1)
				continue; // "/.." is the root
			if (out.empty())
				break; // a leading ".." ends the folding
			out.pop_back();
			continue;
		}
		out.push_back(seg);
	}

	std::string result;
	for (size_t k = 0; k < out.size(); ++k)
	{
		if (k > 0)
			result += '/';
		result += out[k];
	}
	if (i < segs.size())
	{
		// Folding ended at a leading "..": the rest stays as it is.
		for (size_t k = i; k < segs.size(); ++k)
		{
			if (!result.empty() || k > i)
				result += '/';
			result += segs[k];
		}
	}
	return result;
}

} // namespace

PathName::PathName()
{
}

PathName::PathName(const std::string& path)
{
	parse(path, nullptr);
}

PathName::PathName(const std::string& dir, const std::string& name)
{
	parse(dir, &name);
}

PathName::PathName(const PathName& other) = default;

PathName& PathName::operator=(const PathName& other) = default;

PathName::~PathName()
{
}

void PathName::parse(const std::string& dir, const std::string* name)
{
	std::string full = dir;
	if (name)
	{
		std::string n = *name;
		if (!dir.empty() && !n.empty() && (n[0] == '/' || n[0] == '\\'))
			n.erase(0, 1);
		if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
			full += '/';
		full += n;
	}

	for (char& c : full)
	{
		if (c == '\\')
			c = '/';
	}

	m_fullPath = foldDots(full);
	m_drive.clear();
	m_directory.clear();
	m_basename.clear();
	m_suffix.clear();

	std::string rest = m_fullPath;
	const size_t colon = rest.find(':');
	if (colon != std::string::npos)
	{
		m_drive = rest.substr(0, colon + 1);
		rest.erase(0, colon + 1);
	}
	const size_t slash = rest.rfind('/');
	if (slash != std::string::npos)
	{
		m_directory = rest.substr(0, slash + 1);
		rest.erase(0, slash + 1);
	}
	const size_t dot = rest.rfind('.');
	if (dot != std::string::npos)
	{
		m_basename = rest.substr(0, dot);
		m_suffix = rest.substr(dot);
	}
	else
	{
		m_basename = rest;
	}
}

PathName PathName::parent() const
{
	std::string p = m_fullPath;
	if (!p.empty() && p.back() == '/')
		p.pop_back();
	const size_t slash = p.rfind('/');
	if (slash == std::string::npos)
		p.clear();
	else
		p.erase(slash);
	return PathName(p);
}

std::string PathName::filename() const
{
	return m_basename + m_suffix;
}

const char* PathName::fullPath() const
{
	return m_fullPath.c_str();
}

const char* PathName::drive() const
{
	return m_drive.c_str();
}

const char* PathName::directory() const
{
	return m_directory.c_str();
}

const char* PathName::basename() const
{
	return m_basename.c_str();
}

const char* PathName::suffix() const
{
	return m_suffix.c_str();
}

} // io
