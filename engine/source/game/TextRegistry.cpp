/*
 * Keeps TextGroupSets under caller-chosen keys and looks texts up in m_locale, which starts as
 * "en_EN". loadTextGroupSet reuses a stored set unless reload is set, and otherwise makes a new
 * one and reads its language list. loadLocale drops every loaded group of a set and then loads one
 * language. getString returns the key for an unknown set; it throws through getTextGroup when
 * m_locale is not loaded in that set.
 */
#include <game/TextRegistry.h>
#include <game/TextGroup.h>
#include <game/TextGroupSet.h>

namespace game
{

TextRegistry::TextRegistry() :
	m_locale("en_EN")
{
}

TextRegistry::~TextRegistry()
{
}

TextGroupSet* TextRegistry::loadTextGroupSet(const std::string& key, const std::string& path, bool reload)
{
	auto it = m_textGroupSets.find(key);
	if (!reload && it != m_textGroupSets.end())
		return it->second.get();

	// On reload the stored set is replaced by a fresh one that has no groups loaded yet.
	lang::Ptr<TextGroupSet> set = new TextGroupSet(path);
	set->loadLocaleCodes();
	m_textGroupSets[key] = set;
	return set.get();
}

void TextRegistry::releaseTextGroupSet(const std::string& key)
{
	m_textGroupSets.erase(key);
}

TextGroupSet* TextRegistry::getTextGroupSet(const std::string& name) const
{
	auto it = m_textGroupSets.find(name);
	return it == m_textGroupSets.end() ? nullptr : it->second.get();
}

std::string TextRegistry::getString(const std::string& set, const std::string& key) const
{
	TextGroupSet* texts = getTextGroupSet(set);
	if (!texts)
		return key;
	return texts->getTextGroup(m_locale)->get(key);
}

void TextRegistry::loadLocale(const std::string& set, const std::string& language)
{
	TextGroupSet* texts = getTextGroupSet(set);
	if (!texts)
		return;
	texts->releaseTextGroup("ALL");
	texts->loadTextGroup(language);
}

} // game
