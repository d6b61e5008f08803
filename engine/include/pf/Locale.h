#ifndef PF_LOCALE_H
#define PF_LOCALE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace pf
{

/** The user's preferred languages as locale codes ("en_EN", "pt_PT", "zh_CN"). */
class Locale : public lang::Object
{
public:
	Locale();
	~Locale() override;

	/** The preferred languages in the user's order. */
	std::vector<std::string> getPreferedLanguages();

	class LocaleImpl : public lang::Object
	{
	public:
		typedef const char* (*GetEnv)(const char* name);

		std::vector<std::string> getPreferedLanguages();

		/**
		 * The language list of the environment: the messages locale is the
		 * first non-empty one of LC_ALL, LC_MESSAGES and LANG; when there is
		 * none, or it is C or POSIX, the list is empty; otherwise the entries
		 * of LANGUAGE (colon-separated) when it is set, else the messages
		 * locale. Codeset (".UTF-8") and modifier ("@euro") are removed and
		 * C/POSIX entries dropped.
		 */
		static std::vector<std::string> environmentLanguages(GetEnv getEnv);

		/**
		 * One code mapped: two characters become "xx_XX" (lower, "_",
		 * upper); others get "-" replaced by "_", then "zh_Hans" becomes
		 * "zh_CN" and "zh_Hant" "zh_TW".
		 */
		static std::string mapLanguage(const std::string& code);
	};

private:
	lang::Ptr<LocaleImpl> m_impl;
};

} // pf

#endif // PF_LOCALE_H
