// Temporary stand-ins for the ciphers, the device identity, the settings file
// and the bundle reader, so the game compiles and its tests run until the
// real implementations land. This whole file is dropped then.

#include "BundleFile.h"
#include "Cipher.h"
#include "DeviceIdentity.h"
#include "GameSettings.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/ZipEntryInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <util/SHA1.h>

#include <cJSON.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace
{

// Runs AES-256-CBC through one OpenSSL context in either direction (enc true encrypts). out holds
// the result only when it returns true.
bool crypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in, std::vector<unsigned char>& out, bool enc)
{
	unsigned char k[32] = {0};
	// The key is cut or zero-extended to exactly 32 bytes. For example, a 20-byte key fills
	// k[0..19] and leaves k[20..31] zero.
	std::memcpy(k, key.data(), key.size() < 32 ? key.size() : 32);
	unsigned char iv[16] = {0};
	EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
	if (!ctx)
		return false;
	// CBC padding can add up to one 16-byte block on encryption (20 bytes in give 32 out), so out
	// gets that headroom first and is trimmed to the written count afterwards.
	out.resize(in.size() + 16);
	int n1 = 0, n2 = 0;
	// The && chain stops at the first call that fails. Final writes the padding block when
	// encrypting, and checks and strips it when decrypting, where bad padding makes it fail.
	bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k, iv, enc ? 1 : 0) == 1 &&
		EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), int(in.size())) == 1 &&
		EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
	EVP_CIPHER_CTX_free(ctx);
	// On failure out keeps the enlarged size, so only the return value tells whether it holds a
	// result.
	if (ok)
		out.resize(size_t(n1 + n2));
	return ok;
}

// Parses a key written as 64 hexadecimal digits into 32 bytes. file and member only name the
// source in the exception message.
std::vector<unsigned char> hexKey(const std::string& hex, const std::string& file, const char* member)
{
	std::vector<unsigned char> key;
	if (hex.size() != 64)
		throw lang::Exception(lang::Format("{0}: {1} is not 64 hexadecimal digits", file, member));
	// Each pass turns two digits into one byte; for example, "0a" gives 0x0a.
	for (size_t i = 0; i < 64; i += 2)
	{
		unsigned v = 0;
		if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &v) != 1)
			throw lang::Exception(lang::Format("{0}: {1} is not 64 hexadecimal digits", file, member));
		key.push_back((unsigned char)v);
	}
	return key;
}

// When set, it supplies the device identity in place of the machine-id file.
std::function<std::string()> g_source;

} // namespace

bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& plain, std::vector<unsigned char>& out)
{
	return crypt(key, plain, out, true);
}

bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher, std::vector<unsigned char>& out)
{
	return crypt(key, cipher, out, false);
}

std::string getUniqueID()
{
	if (g_source)
		return g_source();
	std::ifstream in("/etc/machine-id");
	std::string id;
	std::getline(in, id);
	// Returns the SHA-1 of the first line of /etc/machine-id instead of the raw line.
	return util::SHA1::hash(id.data(), int(id.size()));
}

// Replaces any earlier source. An empty function brings back the file lookup.
void setUniqueIDSource(std::function<std::string()> source)
{
	g_source = source;
}

// The key members are parsed by the same routine as file values, so a malformed built-in value
// throws at construction.
GameSettings::GameSettings() :
	m_bundleKey(hexKey("c6dd6e33efb2c44ebad0887b655ba1365b0aecdb77ebf614276e8208ba3a8df2", "defaults", "bundleKey")),
	m_persistentKey(hexKey("5f7d350c2a31f638c4aa0f6c2f300c7d71be1168cdd5eca57f9fb50e7b82bcc1", "defaults", "persistentKey")),
	m_analyticsKey("QZ7RXW2MPLT4HNB8KDVC")
{
}

// Starts from the defaults and overrides only the members the file names. For example, a file with
// just bundleKey keeps the built-in persistentKey and analyticsKey.
GameSettings GameSettings::load(const std::string& path)
{
	GameSettings s;
	std::ifstream in(path);
	if (!in)
	{
		LANG_LOG_INFO("GameSettings", "No settings file %s: built-in defaults", path.c_str());
		// A missing or unreadable file is not an error, unlike a file that is present but fails to
		// parse.
		return s;
	}
	std::stringstream text;
	text << in.rdbuf();
	// cJSON_Parse returns null on bad JSON. The deleter frees the tree on every exit, including
	// the throws below.
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.str().c_str()), cJSON_Delete);
	if (!root || !cJSON_IsObject(root.get()))
		throw lang::Exception(lang::Format("{0} is not a JSON object", path));
	for (cJSON* m = root->child; m; m = m->next)
	{
		// Every member must be a string, including unknown ones, which are kept for get().
		if (!cJSON_IsString(m))
			throw lang::Exception(lang::Format("{0}: {1} is not a string", path, std::string(m->string)));
		const std::string name = m->string;
		if (name == "bundleKey")
			s.m_bundleKey = hexKey(m->valuestring, path, "bundleKey");
		else if (name == "persistentKey")
			s.m_persistentKey = hexKey(m->valuestring, path, "persistentKey");
		else if (name == "analyticsKey")
			s.m_analyticsKey = m->valuestring;
		else
			s.m_other[name] = m->valuestring;
	}
	return s;
}

const std::vector<unsigned char>& GameSettings::bundleKey() const
{
	return m_bundleKey;
}

const std::vector<unsigned char>& GameSettings::persistentKey() const
{
	return m_persistentKey;
}

const std::string& GameSettings::analyticsKey() const
{
	return m_analyticsKey;
}

// An unknown name gives an empty string, so callers cannot tell it apart from a member stored
// empty.
std::string GameSettings::get(const std::string& name) const
{
	auto it = m_other.find(name);
	return it == m_other.end() ? std::string() : it->second;
}

// Reads the whole bundle, deciphers it with bundleKey and opens the plain bytes as a
// FILEFORMAT_7ZIP archive. Only the stream of entry 0 is returned, with the bundle's path for
// messages.
BundleEntry openBundleFile(const std::string& fullPath, const std::vector<unsigned char>& bundleKey)
{
	lang::Ptr<io::BundleInputStream> file = new io::BundleInputStream(fullPath);
	std::vector<unsigned char> cipher(size_t(file->available()));
	// A short read throws instead of deciphering a truncated buffer.
	if (!cipher.empty() && file->read(cipher.data(), int(cipher.size())) != int(cipher.size()))
		throw lang::Exception(lang::Format("Short read of {0}", fullPath));
	std::vector<unsigned char> plain;
	if (!decrypt(bundleKey, cipher, plain))
		throw lang::Exception(lang::Format("Cannot decipher {0}", fullPath));
	lang::Ptr<io::ByteArrayInputStream> archiveBytes = new io::ByteArrayInputStream(plain.data(), int(plain.size()));
	lang::Ptr<io::ZipFileInputStream> archive = new io::ZipFileInputStream(*archiveBytes, io::ZipFileInputStream::FILEFORMAT_7ZIP);
	if (archive->getEntryCount() < 1)
		throw lang::Exception(lang::Format("No entry in {0}", fullPath));
	BundleEntry entry;
	entry.stream = archive->getEntryStream(0);
	entry.path = file->toString();
	return entry;
}
