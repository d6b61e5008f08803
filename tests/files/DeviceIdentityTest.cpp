// getUniqueID: the injected source, and the machine's own identifier.

#include <files/DeviceIdentity.h>
#include <util/SHA1.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(DeviceIdentity, SourceCanBeReplacedAndRestored)
{
	// The real value is saved first, so the test can show that clearing the source brings back
	// that same value.
	const std::string real = files::getUniqueID();
	files::setUniqueIDSource([] { return std::string("test-device"); });
	EXPECT_EQ(files::getUniqueID(), "test-device");
	// An empty std::function clears the replacement, and the machine's identifier is used again.
	files::setUniqueIDSource(std::function<std::string()>());
	EXPECT_EQ(files::getUniqueID(), real);
}

TEST(DeviceIdentity, IsTheHashOfTheMachineIdAndStable)
{
	const std::string id = files::getUniqueID();
	// 40 upper-case hex digits, the length of a SHA-1 digest written in hex.
	ASSERT_EQ(id.size(), 40u);
	EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
	EXPECT_EQ(files::getUniqueID(), id);

	std::ifstream in("/etc/machine-id");
	std::string machineId;
	in >> machineId;
	if (!machineId.empty())
	{
		// When /etc/machine-id can be read, the id must be the SHA-1 of its first word, and the
		// raw machine id must not appear inside it.
		EXPECT_EQ(id, util::SHA1::hash(machineId.data(), static_cast<int>(machineId.size())));
		EXPECT_EQ(id.find(machineId), std::string::npos);
	}
}
