#ifndef GAME_TEXTGROUP_H
#define GAME_TEXTGROUP_H

#include <lang/Object.h>
#include <map>
#include <string>

namespace game
{

/** The texts of one language by text id (UTF-8). */
class TextGroup : public lang::Object
{
public:
	TextGroup();
	~TextGroup() override;

	/**
	 * The text of an id. A missing id is entered with the id itself as its
	 * text, which is returned: lookups never fail and a missing text shows its id.
	 */
	const std::string& get(const std::string& id);

	/** Stores a text (used by the reader). */
	void set(const std::string& id, const std::string& text) { m_texts[id] = text; }

	const std::map<std::string, std::string>& getTexts() const { return m_texts; }

private:
	std::map<std::string, std::string> m_texts;
};

} // game

#endif // GAME_TEXTGROUP_H
