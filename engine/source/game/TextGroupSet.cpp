/*
 * Loads localized text groups from one bundle file, in the chunked format that qx4f::readHeader
 * recognizes or in a plain layout. loadLocaleCodes must run first: it fills m_languages, and a
 * language's position there is the index loadLanguage uses to pick its text group. Each load reads
 * the file again and keeps only the wanted group, stored in m_groups under the language name.
 * loadTextGroup and releaseTextGroup accept "ALL" for every language, and getTextGroup throws
 * unless the language is loaded.
 */
#include <game/TextGroupSet.h>
#include "QX4F.h"
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace game
{

namespace
{

/** Reads n UTF strings. */
std::vector<std::string> readStrings(io::DataInputStream& in, int n)
{
	std::vector<std::string> out;
	// A count of zero or less reads nothing and gives an empty list.
	for (int i = 0; i < n; ++i)
		out.push_back(in.readUTF());
	return out;
}

/** Reads n UTF texts, one per id, into group. */
void readTexts(io::DataInputStream& in, const std::vector<std::string>& ids, TextGroup* group)
{
	for (const std::string& id : ids)
		group->set(id, in.readUTF());
}

const int32_t TEXT_VERSION = 1;

} // namespace

TextGroupSet::TextGroupSet(const std::string& path) :
	m_path(path)
{
}

TextGroupSet::~TextGroupSet()
{
}

void TextGroupSet::loadLocaleCodes()
{
	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(m_path);
	io::DataInputStream in(*data);
	std::vector<std::string> languages;
	if (qx4f::readHeader(in, m_path))
	{
		qx4f::forEachChunk(
			in, m_path, qx4f::TAG_TEXT,
			[](int version) { return version == TEXT_VERSION; },
			[&](int) {
				// the sub-chunks run to the end of the data
				while (in.available() > 0)
				{
					const qx4f::Chunk sub = qx4f::readChunk(in, m_path);
					// Only the LDAT sub-chunk is read; every other sub-chunk is skipped by its
					// stated size.
					if (sub.tag == qx4f::TAG_LDAT)
						languages = readStrings(in, in.readShort());
					else
						qx4f::skipBytes(in, sub.size, m_path);
				}
				return false;
			});
	}
	else
	{
		// Plain layout: a reserved byte, the int byte length of the language block, then a count
		// and that many language names.
		in.readByte(); // reserved
		in.readInt(); // byte length of the language block
		languages = readStrings(in, in.readChar());
	}
	m_languages = languages;
}

int TextGroupSet::languageIndex(const std::string& language) const
{
	for (size_t i = 0; i < m_languages.size(); ++i)
	{
		if (m_languages[i] == language)
			return int(i);
	}
	return -1;
}

void TextGroupSet::loadLanguage(int index)
{
	// index comes from languageIndex or the "ALL" loop, so it lies within m_languages.
	const std::string language = m_languages[size_t(index)];
	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(m_path);
	io::DataInputStream in(*data);
	lang::Ptr<TextGroup> group;

	if (qx4f::readHeader(in, m_path))
	{
		qx4f::forEachChunk(
			in, m_path, qx4f::TAG_TEXT,
			[](int version) { return version == TEXT_VERSION; },
			[&](int) {
				std::vector<std::string> ids;
				// TXGP chunks are counted in file order; the index-th one belongs to the language,
				// so index 2 skips two groups and reads the third.
				int groupNumber = 0;
				while (in.available() > 0)
				{
					const qx4f::Chunk sub = qx4f::readChunk(in, m_path);
					if (sub.tag == qx4f::TAG_LIDS)
					{
						ids = readStrings(in, in.readShort());
					}
					else if (sub.tag == qx4f::TAG_TXGP)
					{
						// The group texts carry no ids of their own; they pair up in order with
						// the ids from the latest LIDS chunk.
						if (ids.empty())
						{
							lang::throwError(io::IOException(lang::Format(
								"Missing LIDS chunk before TXGP chunk in file {0}", m_path)));
						}
						if (groupNumber++ != index)
						{
							qx4f::skipBytes(in, sub.size, m_path);
							continue;
						}
						group = new TextGroup;
						readTexts(in, ids, group.get());
						// Leaves the sub-chunk loop once the wanted group is read, so later
						// sub-chunks are not scanned.
						break;
					}
					else
					{
						qx4f::skipBytes(in, sub.size, m_path);
					}
				}
				return false;
			});
	}
	else
	{
		in.readByte(); // reserved
		// Plain layout after the language block: the ids, then one int per language. Skipping 4 *
		// index bytes reaches this language's int, which gives the byte count from after it to
		// this language's texts.
		qx4f::skipBytes(in, in.readInt(), m_path); // the language block
		const std::vector<std::string> ids = readStrings(in, in.readShort());
		qx4f::skipBytes(in, 4 * index, m_path);
		qx4f::skipBytes(in, in.readInt(), m_path);
		group = new TextGroup;
		readTexts(in, ids, group.get());
	}

	// When no TXGP chunk exists at that position, group stays null and m_groups is left unchanged.
	if (group)
		m_groups[language] = group;
}

void TextGroupSet::loadTextGroup(const std::string& language)
{
	if (language == "ALL")
	{
		// "ALL" loads every language in list order and skips the name lookup.
		for (int i = 0; i < int(m_languages.size()); ++i)
			loadLanguage(i);
		return;
	}
	const int index = languageIndex(language);
	if (index < 0)
	{
		lang::throwError(lang::Exception(lang::Format(
			"Trying to load TextGroup for language not present in data file. Language: \"{0}\"", language)));
	}
	loadLanguage(index);
}

void TextGroupSet::releaseTextGroup(const std::string& language)
{
	if (language == "ALL")
	{
		// "ALL" drops every loaded group without checking any language name.
		m_groups.clear();
		return;
	}
	if (languageIndex(language) < 0)
	{
		lang::throwError(lang::Exception(lang::Format(
			"Trying to release TextGroup for language not present in data file. Language: \"{0}\"", language)));
	}
	m_groups.erase(language);
}

TextGroup* TextGroupSet::getTextGroup(const std::string& language) const
{
	auto it = m_groups.find(language);
	if (it != m_groups.end())
		return it->second.get();
	// Tells a known but unloaded language apart from one missing from the file, and throws a
	// different message for each.
	if (languageIndex(language) >= 0)
	{
		lang::throwError(lang::Exception(lang::Format(
			"Trying to get TextGroup for language which is not loaded. Language: \"{0}\"", language)));
	}
	lang::throwError(lang::Exception(lang::Format(
		"Trying to get TextGroup for language not present in data file. Language: \"{0}\"", language)));
}

} // game
