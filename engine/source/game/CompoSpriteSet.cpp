/*
 * Reads a set of named composite sprites from a stream, building each one from sprites already
 * loaded in the given provider. The data must carry the container header. Composite chunks of
 * version 1 or 2 are read, and a later composite with a name already used replaces the earlier
 * one.
 */
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include "QX4F.h"
#include <lang/Exception.h>
#include <lang/Format.h>

namespace game
{

CompoSpriteSet::CompoSpriteSet(io::InputStream& stream, SpriteProvider* provider)
{
	// a memory copy bounds every size check, whatever the stream
	io::ByteArrayInputStream data(stream);
	const std::string name = data.toString();
	io::DataInputStream in(data);
	if (!qx4f::readHeader(in, name))
		qx4f::throwMalformed(name);

	qx4f::forEachChunk(
		in, name, qx4f::TAG_COMP,
		[](int version) { return version == 1 || version == 2; },
		[&](int version) {
			const int count = in.readShort();
			for (int i = 0; i < count; ++i)
			{
				lang::Ptr<CompoSprite> composite = new CompoSprite;
				const std::string compositeName = in.readUTF();
				const int entries = in.readShort();
				for (int k = 0; k < entries; ++k)
				{
					const std::string spriteName = in.readUTF();
					Sprite* sprite = provider ? provider->getSprite(spriteName) : nullptr;
					// A missing provider or an unloaded sprite aborts the load, with both the
					// sprite name and the set name in the error.
					if (!sprite)
					{
						lang::throwError(lang::Exception(lang::Format("Sprite \"{0}\" not loaded while loading {1}",
							spriteName, name)));
					}
					const float x = float(in.readShort());
					const float y = float(in.readShort());
					composite->addSprite(spriteName, x, y, sprite);
				}
				if (version == 2)
				{
					// Version 2 adds a list of entries after the parts, each a string and two
					// shorts; they are read only to skip past them.
					const int extras = in.readShort();
					for (int k = 0; k < extras; ++k)
					{
						in.readUTF();
						in.readShort();
						in.readShort();
					}
				}
				m_composites[compositeName] = composite;
			}
			return true;
		});
}

CompoSpriteSet::~CompoSpriteSet()
{
}

CompoSprite* CompoSpriteSet::getCompoSprite(const std::string& name) const
{
	auto it = m_composites.find(name);
	return it == m_composites.end() ? nullptr : it->second.get();
}

} // game
