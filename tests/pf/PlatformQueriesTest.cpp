/*
 * Tests the platform queries: choosing the device identifier from the network interfaces, the
 * SHA-1 hash of that identifier, kernel and DMI facts about the machine, and turning language tags
 * and locale environment variables into language lists. Fakes are injected through
 * setInterfaceSource, setDmiFolder and a getenv-like function pointer. Each test hands the real
 * source back afterwards. Expected hashes come from the system's sha1sum tool, not from the code
 * under test.
 */
#include <pf/DeviceID.h>
#include <pf/DeviceInfo.h>
#include <pf/Locale.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

using pf::DeviceID;
typedef DeviceID::Impl::Interface Interface;

namespace
{

/** The sha1sum tool's upper-cased digest of the text. */
std::string sha1sum(const std::string& text)
{
	// The text is single-quoted for the shell, so it must not contain a quote itself. Only the
	// first 40 characters are read, the length of a hex SHA-1 digest. They are upper-cased because
	// the identifier hashes are compared in upper case. A failed popen gives an empty string.
	const std::string command = "printf '%s' '" + text + "' | sha1sum";
	FILE* pipe = popen(command.c_str(), "r");
	char buffer[128] = {0};
	const size_t n = pipe ? fread(buffer, 1, 40, pipe) : 0;
	if (pipe)
		pclose(pipe);
	std::string digest(buffer, n);
	for (char& c : digest)
		c = char(toupper(static_cast<unsigned char>(c)));
	return digest;
}

Interface iface(const char* name, int index, bool loopback, bool physical, std::vector<unsigned char> address)
{
	Interface i;
	i.name = name;
	i.index = index;
	i.loopback = loopback;
	i.physical = physical;
	i.address = address;
	return i;
}

// A global, because setInterfaceSource takes a plain function pointer. fakeInterfaces returns a
// copy on each call.
std::vector<Interface> s_interfaces;
std::vector<Interface> fakeInterfaces()
{
	return s_interfaces;
}

std::string text(const std::vector<char>& bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

} // namespace

// The cases give "unavailable" for each of these: no interface, a loopback one, a non-physical
// one, an all-zero address, and a 20-byte address. In the sixth case wlan0 comes first in the
// list, yet eth0 with the lower index 2 wins. In the last case the loopback "lo" is passed over
// even though it is marked physical. The bytes are printed as upper-case hex pairs joined by
// colons.
TEST(DeviceID, ChoosesTheFirstPhysicalInterface)
{
	const std::vector<unsigned char> mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
	struct Case
	{
		std::vector<Interface> list;
		const char* expected;
	};
	const Case cases[] = {
		{{}, "unavailable"},
		{{iface("lo", 1, true, false, {0, 0, 0, 0, 0, 0})}, "unavailable"},
		{{iface("docker0", 3, false, false, {2, 0x42, 0, 0, 0, 1})}, "unavailable"}, // virtual
		{{iface("eth9", 3, false, true, {0, 0, 0, 0, 0, 0})}, "unavailable"}, // no address
		{{iface("ib0", 3, false, true, std::vector<unsigned char>(20, 1))}, "unavailable"}, // not six bytes
		{{iface("wlan0", 5, false, true, {1, 2, 3, 4, 5, 6}), iface("eth0", 2, false, true, mac)}, "00:1A:2B:3C:4D:5E"},
		{{iface("lo", 1, true, true, {9, 9, 9, 9, 9, 9}), iface("enp3s0", 2, false, true, {0xff, 0xee, 0, 1, 2, 3})}, "FF:EE:00:01:02:03"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, text(DeviceID::Impl::deviceIDFrom(c.list)));
}

TEST(DeviceID, HashesMatchSha1sum)
{
	// The DeviceID is built before the source is swapped, and each getDeviceIDHash call still sees
	// the current interfaces. The real source is restored before the checks.
	DeviceID id;
	s_interfaces.clear();
	DeviceID::Impl::setInterfaceSource(&fakeInterfaces);
	const std::string unavailable = id.getDeviceIDHash();
	s_interfaces = {iface("eth0", 2, false, true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})};
	const std::string mac = id.getDeviceIDHash();
	DeviceID::Impl::setInterfaceSource(nullptr);

	EXPECT_EQ(sha1sum("unavailable"), unavailable);
	EXPECT_EQ(40u, unavailable.size());
	EXPECT_EQ(sha1sum("00:1A:2B:3C:4D:5E"), mac);
	EXPECT_NE(unavailable, mac);
}

// Uses the real interfaces. It checks only the form (40 upper-case hex digits) and that two
// instances agree.
TEST(DeviceID, SystemIdentifierIsStable)
{
	DeviceID id;
	const std::string a = id.getDeviceIDHash();
	EXPECT_EQ(40u, a.size());
	EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789ABCDEF"));
	EXPECT_EQ(a, DeviceID().getDeviceIDHash());
}

TEST(DeviceInfo, KernelFacts)
{
	pf::DeviceInfo info;
	EXPECT_EQ("Linux", info.getOSName());
	// The expected release is uname -r with its trailing newline removed.
	FILE* pipe = popen("uname -r", "r");
	char buffer[256] = {0};
	const size_t n = fread(buffer, 1, sizeof(buffer) - 1, pipe);
	pclose(pipe);
	std::string release(buffer, n);
	while (!release.empty() && release.back() == '\n')
		release.pop_back();
	EXPECT_EQ(release, info.getOSVersion());
}

// Covers several cases. Surrounding spaces and the newline are trimmed from a fact. A missing
// folder gives empty facts. A control character or 300 characters make the fact empty. The real
// DMI folder is set back before the direct readFact checks.
TEST(DeviceInfo, MachineFactsFromTheDmiFolder)
{
	char pattern[] = "/tmp/pf-dmi-XXXXXX";
	const std::string dir = mkdtemp(pattern);
	std::ofstream(dir + "/product_name") << "  ThinkPad X1 Carbon \n";
	std::ofstream(dir + "/sys_vendor") << "LENOVO\n";
	std::ofstream(dir + "/control") << "bad\x01text\n";
	std::ofstream(dir + "/long") << std::string(300, 'x');

	pf::DeviceInfo::DeviceInfoImpl::setDmiFolder(dir);
	pf::DeviceInfo info;
	EXPECT_EQ("ThinkPad X1 Carbon", info.getModel());
	EXPECT_EQ("LENOVO", info.getManufacturer());
	pf::DeviceInfo::DeviceInfoImpl::setDmiFolder(dir + "/missing");
	EXPECT_EQ("", info.getModel());
	EXPECT_EQ("", info.getManufacturer());
	pf::DeviceInfo::DeviceInfoImpl::setDmiFolder("/sys/class/dmi/id");

	EXPECT_EQ("", pf::DeviceInfo::DeviceInfoImpl::readFact(dir + "/control"));
	EXPECT_EQ("", pf::DeviceInfo::DeviceInfoImpl::readFact(dir + "/long"));
	EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str()));
}

// Worked cases: a bare language is doubled into a region ("en" to "en_EN", "FI" lowercased to
// "fi_FI"). The Hans and Hant scripts become CN and TW, with either separator. Other tags only get
// hyphens turned into underscores. "fil" and "x" pass through unchanged.
TEST(Locale, MappingRule)
{
	const std::pair<const char*, const char*> cases[] = {
		{"en", "en_EN"},
		{"FI", "fi_FI"},
		{"zh-Hans", "zh_CN"},
		{"zh-Hant", "zh_TW"},
		{"pt-PT", "pt_PT"},
		{"zh-Hant-HK", "zh_Hant_HK"},
		{"zh_Hans", "zh_CN"},
		{"de_DE", "de_DE"},
		{"fil", "fil"},
		{"x", "x"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, pf::Locale::LocaleImpl::mapLanguage(c.first)) << c.first;
}

namespace
{

std::map<std::string, std::string> s_env;

// Returns null for a name absent from s_env, as getenv does for an unset variable.
const char* fakeGetEnv(const char* name)
{
	auto it = s_env.find(name);
	return it == s_env.end() ? nullptr : it->second.c_str();
}

} // namespace

TEST(Locale, EnvironmentLanguages)
{
	typedef std::vector<std::string> List;
	struct Case
	{
		std::map<std::string, std::string> env;
		List expected;
	};
	// Rules shown by the cases: "C", "POSIX" and "C.UTF-8" give no language and also suppress
	// LANGUAGE. The codeset and "@modifier" are cut off. LC_ALL outranks LC_MESSAGES, which
	// outranks LANG, and an empty LC_ALL is skipped. LANGUAGE is split on colons, with empty and
	// "C" items dropped; an empty LANGUAGE is ignored.
	const Case cases[] = {
		{{}, {}},
		{{{"LANG", "C"}}, {}},
		{{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, {}}, // a C locale ignores LANGUAGE
		{{{"LANG", "C.UTF-8"}}, {}},
		{{{"LANG", "fi_FI.UTF-8"}}, {"fi_FI"}},
		{{{"LANG", "de_DE@euro"}}, {"de_DE"}},
		{{{"LANG", "fi_FI.UTF-8"}, {"LC_MESSAGES", "sv_FI.UTF-8"}}, {"sv_FI"}},
		{{{"LANG", "fi_FI"}, {"LC_MESSAGES", "sv_FI"}, {"LC_ALL", "en_GB.UTF-8"}}, {"en_GB"}},
		{{{"LANG", "fi_FI"}, {"LC_ALL", ""}}, {"fi_FI"}},
		{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en::C:fr"}}, {"en_US", "en", "fr"}},
		{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}, {"en_US"}},
	};
	for (const Case& c : cases)
	{
		s_env = c.env;
		EXPECT_EQ(c.expected, pf::Locale::LocaleImpl::environmentLanguages(&fakeGetEnv));
	}

	// Mapped in order, nothing dropped or merged.
	setenv("LC_ALL", "en_US.UTF-8", 1);
	setenv("LANGUAGE", "en:zh-Hans:pt-PT:zh-Hant-HK:en", 1);
	EXPECT_EQ((List{"en_EN", "zh_CN", "pt_PT", "zh_Hant_HK", "en_EN"}), pf::Locale().getPreferedLanguages());
	unsetenv("LANGUAGE");
	unsetenv("LC_ALL");
}
