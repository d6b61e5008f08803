// libFuzzer target: the QX4F readers of the game resources over arbitrary
// bytes. The first byte picks the reader (modulo 4): 0 sprite sheet, 1 bitmap
// font, 2 composite sprite set, 3 text group set; the rest is the data file,
// written into a scratch bundle root beside an image "i.png". What is read
// is then drawn, measured and looked up through a recording context.
// Any lang::Exception is a fine answer; a crash, a leak, a hang or undefined
// behaviour is a finding. Seeds: seeds/make_qx4f_seeds.py.

#include "../common/FakeContext.h"

#include <game/BitmapFont.h>
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>

#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

/** Images are never decoded: any existing bundle file gives a 16 x 16 image. */
class Context : public gr::test::FakeContext
{
public:
	using FakeContext::createImage;

	lang::Ptr<gr::Image> createImage(io::InputStream&, const std::string& name) override
	{
		lang::Ptr<gr::Image> image = FakeContext::createImage(16, 16, 0, gr::SurfaceFormat::A8R8G8B8, USAGE_FROMSTREAM);
		static_cast<gr::test::FakeImage*>(image.get())->fakeTexture()->setName(name);
		return image;
	}
};

/** Answers names of one or two characters with a sprite, others with none. */
class Provider : public game::SpriteProvider
{
public:
	lang::Ptr<game::SpriteSheet> sheet;

	game::Sprite* getSprite(const std::string& name) override
	{
		if (name.empty() || name.size() > 2)
			return nullptr;
		game::Sprite* s = sheet->getSprite(name);
		return s ? s : sheet->createSprite(name, 1, 2, 3, 4, int(name[0]) - 64, 1);
	}
};

std::string root()
{
	static const std::string dir = [] {
		char tmpl[] = "/tmp/fuzz_qx4f.XXXXXX";
		const char* made = mkdtemp(tmpl);
		if (!made)
			abort();
		const std::string d = made;
		io::detail::setBundlePath(d);
		fclose(fopen((d + "/i.png").c_str(), "wb"));
		return d;
	}();
	return dir;
}

void drawAll(Context& context, game::SpriteSheet& sheet)
{
	for (const auto& item : sheet.getSprites())
	{
		item.second->draw(&context, 1, 2, game::Anchor(game::Anchor::VCENTER, game::Anchor::HCENTER));
		item.second->draw(&context, 1, 2, 5, 6, game::Anchor(game::Anchor::BOTTOM, game::Anchor::RIGHT));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const std::string file = "f.dat";
	{
		FILE* f = fopen((root() + "/" + file).c_str(), "wb");
		if (!f)
			abort();
		fwrite(data + 1, 1, size - 1, f);
		fclose(f);
	}

	lang::Ptr<Context> context = new Context;
	try
	{
		switch (data[0] % 4)
		{
		case 0:
		{
			lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.get(), file);
			drawAll(*context, *sheet);
			break;
		}
		case 1:
		{
			lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.get(), file);
			const std::string text = "AB\xC3\xA9 x\xEF\xBF\xBF";
			for (int a = 0; a < 5; ++a)
				font->drawString(context.get(), text, 3, 4, game::Anchor(a, a % 4));
			font->drawString(context.get(), text, -2, 3, 0, 0, game::Anchor());
			font->getStringWidth(text, 1, 100);
			font->getStringWidth(text, 100, -1);
			font->filter(text);
			break;
		}
		case 2:
		{
			Provider provider;
			lang::Ptr<gr::Image> image = context->createImage(16, 16, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
			provider.sheet = new game::SpriteSheet(image.get());
			io::ByteArrayInputStream in(data + 1, int(size - 1));
			lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &provider);
			provider.sheet = nullptr; // the composites keep it
			gr::RenderState2D& state = context->getRenderState2D();
			for (const auto& item : set->getCompoSprites())
			{
				state.angle = 0;
				item.second->draw(context.get(), 5, 6, game::Anchor(game::Anchor::BOTTOM, game::Anchor::HCENTER));
				state.angle = 1;
				item.second->draw(context.get(), 5, 6, game::Anchor());
			}
			break;
		}
		default:
		{
			lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(file);
			set->loadLocaleCodes();
			if (set->getLocaleCodes().size() > 64)
				break; // each language reads the file again
			set->loadTextGroup("ALL");
			for (const std::string& language : set->getLocaleCodes())
				set->getTextGroup(language)->get("x");
			set->releaseTextGroup("ALL");
			break;
		}
		}
	}
	catch (const lang::Exception&)
	{
	}
	return 0;
}
