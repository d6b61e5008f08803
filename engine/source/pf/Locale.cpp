/*
 * Lists the user's preferred languages from the POSIX locale environment and maps each code to a
 * language_REGION form. environmentLanguages takes a getenv-like function, so the values it reads
 * can come from somewhere other than the real environment.
 */
#include <pf/Locale.h>
#include <lang/String.h>

#include <cstdlib>

namespace pf
{

namespace
{

const char* systemGetEnv(const char* name)
{
	return std::getenv(name);
}

bool isPlainLocale(const std::string& code)
{
	return code.empty() || code == "C" || code == "POSIX";
}

/** "en_US.UTF-8@euro" gives "en_US". */
std::string stripCodeset(const std::string& code)
{
	// Without '.' or '@', find_first_of gives npos and substr keeps the whole code.
	return code.substr(0, code.find_first_of(".@"));
}

} // namespace

Locale::Locale() :
	m_impl(new LocaleImpl)
{
}

Locale::~Locale()
{
}

std::vector<std::string> Locale::getPreferedLanguages()
{
	return m_impl->getPreferedLanguages();
}

std::vector<std::string> Locale::LocaleImpl::getPreferedLanguages()
{
	std::vector<std::string> result;
	for (const std::string& code : environmentLanguages(&systemGetEnv))
		result.push_back(mapLanguage(code));
	return result;
}

std::vector<std::string> Locale::LocaleImpl::environmentLanguages(GetEnv getEnv)
{
	std::vector<std::string> result;
	std::string messages;
	static const char* const categories[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
	// The first non-empty variable in this order decides the messages locale.
	for (const char* name : categories)
	{
		const char* value = getEnv(name);
		if (value && *value)
		{
			messages = value;
			break;
		}
	}
	// A C or POSIX locale also switches LANGUAGE off, giving an empty list.
	if (isPlainLocale(stripCodeset(messages)))
		return result;

	const char* language = getEnv("LANGUAGE");
	// LANGUAGE "fr:de_DE.UTF-8" gives ["fr", "de_DE"]; without LANGUAGE, only the messages locale
	// is used.
	const std::vector<std::string> entries = (language && *language) ? lang::string::split(language, ":") : std::vector<std::string>(1, messages);
	for (const std::string& entry : entries)
	{
		const std::string code = stripCodeset(entry);
		if (!isPlainLocale(code))
			result.push_back(code);
	}
	return result;
}

std::string Locale::LocaleImpl::mapLanguage(const std::string& code)
{
	// A bare two-letter code is doubled: "fr" gives "fr_FR" and "EN" gives "en_EN".
	if (code.size() == 2)
		return lang::string::tolower(code) + "_" + lang::string::toupper(code);
	std::string mapped = code;
	for (char& c : mapped)
	{
		if (c == '-')
			c = '_';
	}
	// Script tags are checked after '-' becomes '_', so "zh-Hans" maps as well.
	if (mapped == "zh_Hans")
		return "zh_CN";
	if (mapped == "zh_Hant")
		return "zh_TW";
	return mapped;
}

} // pf
