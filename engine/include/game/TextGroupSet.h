#ifndef GAME_TEXTGROUPSET_H
#define GAME_TEXTGROUPSET_H

#include <game/TextGroup.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
#include <string>
#include <vector>

namespace game
{

/**
 * The texts of every language of one data file ("TEXT" chunk with "LDAT",
 * "LIDS" and one "TXGP" per language, or the older layout). The language
 * list is read at once, the texts of a language on demand.
 */
class TextGroupSet : public lang::Object
{
public:
	/** Stores the bundle path of the data file; nothing is read. */
	explicit TextGroupSet(const std::string& path);
	~TextGroupSet() override;

	/** Reads the language list, replacing the previous one (kept when reading fails). */
	void loadLocaleCodes();

	/**
	 * Loads the texts of a language ("ALL": every listed language in order),
	 * replacing a loaded group of that language.
	 * @exception lang::Exception "Trying to load TextGroup for language not present in data file. Language: \"{0}\"".
	 * @exception io::IOException "Missing LIDS chunk before TXGP chunk in file {0}" and the container errors.
	 */
	void loadTextGroup(const std::string& language);

	/**
	 * Drops a loaded group ("ALL": every group). A listed but unloaded language does nothing.
	 * @exception lang::Exception "Trying to release TextGroup for language not present in data file. Language: \"{0}\"".
	 */
	void releaseTextGroup(const std::string& language);

	/**
	 * The loaded group of a language.
	 * @exception lang::Exception "Trying to get TextGroup for language which is not loaded. Language: \"{0}\""
	 * or "Trying to get TextGroup for language not present in data file. Language: \"{0}\"".
	 */
	TextGroup* getTextGroup(const std::string& language) const;

	/** Language codes in file order. */
	const std::vector<std::string>& getLocaleCodes() const { return m_languages; }

	const std::string& getPath() const { return m_path; }

private:
	std::vector<std::string> m_languages;
	std::map<std::string, lang::Ptr<TextGroup>> m_groups;
	std::string m_path;

	int languageIndex(const std::string& language) const;
	void loadLanguage(int index);

	TextGroupSet(const TextGroupSet&) = delete;
	TextGroupSet& operator=(const TextGroupSet&) = delete;
};

} // game

#endif // GAME_TEXTGROUPSET_H
