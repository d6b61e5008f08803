#ifndef TESTS_COMMON_TEMPFOLDER_H
#define TESTS_COMMON_TEMPFOLDER_H

// A fresh folder under /tmp for one test or one scope, removed with its
// contents when the object goes.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testsupport
{

class TempFolder
{
public:
	/** Makes /tmp/<prefix>-XXXXXX; std::runtime_error when it cannot. */
	explicit TempFolder(const std::string& prefix)
	{
		std::string pattern = "/tmp/" + prefix + "-XXXXXX";
		if (!mkdtemp(&pattern[0]))
			throw std::runtime_error("cannot make a folder " + pattern);
		m_path = pattern;
	}

	~TempFolder()
	{
		const std::string command = "rm -rf '" + m_path + "'";
		if (std::system(command.c_str()) != 0)
			std::perror("rm");
	}

	const std::string& path() const { return m_path; }
	std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
	std::string m_path;

	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;
};

} // testsupport

#endif // TESTS_COMMON_TEMPFOLDER_H
