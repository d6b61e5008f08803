// files::refuseFileName: the rule for every file or folder name a script gives.

#include "files/FileNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileNames, NamesThatStayInTheirFolderAreAccepted)
{
	// Only a component that is exactly ".." leaves the folder. Dots inside a longer component
	// ("a..b", "...", "..y") and a leading "./" are accepted.
	for (const char* name : {"settings.lua", "scripts/gamelogic.lua", "levels/one.lua", "a/b/c.d", "./x.lua", "a..b", "...", "x/..y/z"})
		EXPECT_EQ("", files::refuseFileName(name)) << name;
}

TEST(FileNames, NamesThatLeaveOrMisnameTheirFolderAreRefusedWithTheReason)
{
	const struct
	{
		// A std::string, so the NUL case keeps all 12 bytes; as a const char* it would end at
		// "ok.lua", which is an accepted name.
		std::string name;
		const char* reason;
	} cases[] = {
		{"", "a file name cannot be empty"},
		{"/etc/passwd", "a file name cannot be absolute"},
		{"/", "a file name cannot be absolute"},
		{"..", "a file name cannot leave its folder"},
		{"../x", "a file name cannot leave its folder"},
		{"../../x", "a file name cannot leave its folder"},
		{"scripts/../../x", "a file name cannot leave its folder"},
		{"scripts/..", "a file name cannot leave its folder"},
		{"a//b", "a file name cannot have an empty folder name"},
		{"scripts/", "a file name cannot have an empty folder name"},
		{"a\\b", "a file name cannot hold a backslash"},
		{"..\\x", "a file name cannot hold a backslash"},
		{std::string("ok.lua\0/../x", 12), "a file name cannot hold a NUL byte"},
	};
	// Reasons are compared exactly, and "" means accepted. "..\\x" must get the backslash reason,
	// not the leaving reason, and "scripts/" counts as having an empty folder name.
	for (const auto& c : cases)
		EXPECT_EQ(c.reason, files::refuseFileName(c.name)) << c.name;
}
