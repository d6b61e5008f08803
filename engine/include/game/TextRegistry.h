#ifndef GAME_TEXTREGISTRY_H
#define GAME_TEXTREGISTRY_H

#include <lang/Ptr.h>
#include <map>
#include <string>

namespace game
{

class TextGroupSet;

/**
 * Localized text group sets by key and the language that text lookups use
 * (initially "en_EN"). Which languages a set has loaded is chosen apart
 * from the lookup language (loadLocale and useLocale).
 */
class TextRegistry
{
public:
	TextRegistry();
	~TextRegistry();

	/**
	 * The set under key when there is one and reload is false; else a set
	 * for the file path, with its language codes read and no texts loaded
	 * yet, stored under key.
	 */
	TextGroupSet* loadTextGroupSet(const std::string& key, const std::string& path, bool reload);

	/** The set under key leaves; an unknown key does nothing. */
	void releaseTextGroupSet(const std::string& key);

	TextGroupSet* getTextGroupSet(const std::string& name) const;

	void useLocale(const std::string& locale) { m_locale = locale; }
	const std::string& getLocale() const { return m_locale; }

	/**
	 * The text of key in the current locale; the key itself when no set has
	 * that name. A language the set has not loaded raises its exception.
	 */
	std::string getString(const std::string& set, const std::string& key) const;

	/** Releases every language of the set and loads one; an unknown set does nothing. */
	void loadLocale(const std::string& set, const std::string& language);

private:
	std::map<std::string, lang::Ptr<TextGroupSet>> m_textGroupSets;
	std::string m_locale;

	TextRegistry(const TextRegistry&) = delete;
	TextRegistry& operator=(const TextRegistry&) = delete;
};

} // game

#endif // GAME_TEXTREGISTRY_H
