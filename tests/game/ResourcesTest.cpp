// The resource manager: keys, the sprite registry, the load queue, fonts and
// texts by name, drawing by name, screen captures and audio.
#include "GameTestSupport.h"

#include <audio/AudioClip.h>
#include <audio/AudioClipCursor.h>
#include <audio/AudioOutput.h>
#include <audio/AudioReader.h>
#include <io/BundleInputStream.h>
#include <io/FileFormat.h>
#include <io/PathName.h>
#include <game/BitmapFont.h>
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>

#include <filesystem>
#include <fstream>

using game::Anchor;
using gametest::Bytes;
using gametest::messageOf;

namespace
{

// Fixture for every Resources test: a FakeContext whose log records image creation, captures and
// draws, and a Resources built on it. The context is declared first because members are built in
// declaration order and res keeps a pointer to it.
class ResourcesTest : public ::testing::Test
{
protected:
	gr::test::FakeContext context;
	game::Resources res{&context};

	// Clears the log first so that the returned list holds only the draws made by this one
	// drawSprite call. A name that is not registered gives an empty list.
	std::vector<std::string> drawn(const std::string& name, float x = 0, float y = 0)
	{
		context.log.clear();
		res.drawSprite(name, x, y, Anchor());
		return gametest::draws(context.log);
	}
};

// The defaults a fresh manager starts with: a clip rect reaching from -10000 to 10000 on both
// axes, locale en_EN, no current font, no audio output and an empty load queue.
TEST_F(ResourcesTest, InitialState)
{
	EXPECT_EQ(gr::Rect(-10000, -10000, 10000, 10000), res.getClipRect());
	EXPECT_EQ("en_EN", res.getLocale());
	EXPECT_EQ(nullptr, res.getCurrentFont());
	EXPECT_EQ(nullptr, res.getAudioOutput());
	EXPECT_EQ(0, res.queueSize());
}

// setPath puts a root in front of every data file name. So the image named by dup.qx4f is opened
// as images/dup.png, while the registry key stays the bare base name dup.
TEST_F(ResourcesTest, RootPathIsJoinedToFileNames)
{
	res.setPath("images");
	game::SpriteSheet* sheet = res.createSpriteSheet("dup.qx4f", false);
	ASSERT_NE(nullptr, sheet);
	EXPECT_EQ(1, context.log.count("createImage images/dup.png"));
	EXPECT_EQ(sheet, res.getSpriteSheet("dup"));
}

// Keys drop both the folder and the extension. That is why a different path with the same base
// name returns the held sheet without reading anything, unless reload is true.
TEST_F(ResourcesTest, KeyIsTheBaseName)
{
	game::SpriteSheet* sheet = res.createSpriteSheet("sheet.qx4f", false);
	// another folder and extension name the same sheet: not read again (that file does not exist)
	EXPECT_EQ(sheet, res.createSpriteSheet("elsewhere/sheet.png", false));
	EXPECT_EQ(sheet, res.getSpriteSheet("sheet"));
	// The full file name is not a key; only the base name finds the sheet.
	EXPECT_EQ(nullptr, res.getSpriteSheet("sheet.qx4f"));
	EXPECT_EQ(1, context.log.count("createImage images/sheet.png"));

	// reload reads again and replaces
	game::SpriteSheet* again = res.createSpriteSheet("sheet.qx4f", true);
	EXPECT_NE(sheet, again);
	EXPECT_EQ(again, res.findSpriteSheet("box"));
	EXPECT_EQ(again->getSprite("box"), res.getSprite("box"));
}

TEST_F(ResourcesTest, ReloadRemovesTheOldNamesFirst)
{
	res.createSpriteSheet("sheet.qx4f", false);
	Bytes payload;
	payload.i16(1).utf("../images/sheet.png").i16(1).utf("onlynew").i16(0).i16(0).i16(2).i16(2).i16(0).i16(0);
	// The scratch file has the base name sheet, so createSpriteSheet treats it as a reload of the
	// key already held.
	const std::string path = gametest::writeScratch("sheet.qx4f", Bytes::container(Bytes().chunk("SPRT", payload)));
	res.createSpriteSheet(path, true);
	EXPECT_EQ(nullptr, res.getSpriteEntry("box"));
	EXPECT_EQ(nullptr, res.getSpriteEntry("odd"));
	ASSERT_NE(nullptr, res.getSprite("onlynew"));
	// owner on a registry entry is the key of the sheet the name came from.
	EXPECT_EQ("sheet", res.getSpriteEntry("onlynew")->owner);
}

// Both sheets hold a sprite named shared. The name registry points at whichever sheet was created
// last.
TEST_F(ResourcesTest, SharedNameBelongsToTheLastSheet)
{
	res.createSpriteSheet("sheet.qx4f", false);
	res.createSpriteSheet("other.qx4f", false);
	// Each draw line reads image, x, y, width, height. The drawn piece comes from other.png, so
	// the later sheet won the name.
	EXPECT_EQ((std::vector<std::string>{"images/other.png 0 0 9 9"}), drawn("shared"));
	EXPECT_EQ(res.getSpriteSheet("other"), res.findSpriteSheet("shared"));

	// releasing the later sheet makes the name unknown, though the first still holds such a sprite
	res.releaseSpriteSheet("other");
	// Releasing the sheet that owns the name removes the name entirely. It does not fall back to
	// the earlier sheet's sprite of the same name, which still exists inside that sheet.
	EXPECT_EQ(nullptr, res.getSprite("shared"));
	EXPECT_NE(nullptr, res.getSpriteSheet("sheet")->getSprite("shared"));
	EXPECT_TRUE(drawn("shared").empty());
	EXPECT_NE(nullptr, res.getSprite("box"));

	// releasing the first sheet after the second took a name over
	res.createSpriteSheet("other.qx4f", false);
	// Release also keys by base name, so the folder and extension given here are ignored. The test
	// expects every name the released sheet holds to disappear, shared included, while solo, which
	// only other has, stays.
	res.releaseSpriteSheet("folder/sheet.ext");
	EXPECT_EQ(nullptr, res.getSprite("shared"));
	EXPECT_EQ(nullptr, res.getSprite("box"));
	EXPECT_NE(nullptr, res.getSprite("solo"));
	res.releaseSpriteSheet("nothing"); // unknown: nothing happens
}

// A reload that throws must leave the held sheet and its registered names exactly as they were.
TEST_F(ResourcesTest, FailedLoadChangesNothing)
{
	game::SpriteSheet* sheet = res.createSpriteSheet("sheet.qx4f", false);
	// The second argument to Bytes::container shifts the length field; a shift of 1 past the rest
	// of the file is one that SpriteSheetRead.LengthFieldUpToTheRestIsAccepted shows to be
	// refused.
	const std::string path = gametest::writeScratch("sheet.qx4f", Bytes::container(Bytes(), 1));
	EXPECT_THROW(res.createSpriteSheet(path, true), io::IOException);
	EXPECT_EQ(sheet, res.getSpriteSheet("sheet"));
	EXPECT_EQ(sheet->getSprite("box"), res.getSprite("box"));
}

TEST_F(ResourcesTest, ImagesNamedInDataFilesStayInsideTheRoot)
{
	// A root in the scratch folder with an image, a link to it, and links
	// leading out of the root: to an image beside it and to the folder above.
	namespace fs = std::filesystem;
	// Built under the fixture directory because setPath below takes a path relative to it.
	const std::string scratch = gametest::fixtureDir() + "/" + gametest::scratchName();
	const std::string root = scratch + "/root";
	fs::create_directories(root + "/images");
	fs::create_directories(root + "/sub");
	const std::string png = gametest::fixtureDir() + "/images/sheet.png";
	fs::copy_file(png, root + "/images/in.png", fs::copy_options::overwrite_existing);
	fs::copy_file(png, scratch + "/outside.png", fs::copy_options::overwrite_existing);
	const struct
	{
		const char* link;
		const char* target;
	} links[] = {{"images/alias.png", "in.png"}, {"images/out.png", "../../outside.png"}, {"up", ".."}};
	for (const auto& l : links)
	{
		fs::remove(root + "/" + l.link);
		fs::create_symlink(l.target, root + "/" + l.link);
	}
	// From here on, every data file name in the cases is taken relative to this root.
	res.setPath(gametest::scratchName() + "/root");

	// The four readers that name an image inside a data file: sprite sheets and bitmap fonts, each
	// in the container format and in the older bare layout.
	enum Reader
	{
		SHEET,
		SHEET_OLD,
		FONT,
		FONT_OLD
	};
	// image is the name written inside the data file, relative to that file's folder. For example,
	// sub/back.qx4f names ../images/in.png, which resolves back inside the root and is accepted.
	// sub/far.qx4f names ../../outside.png, which climbs out of the root and is refused.
	const struct
	{
		Reader reader;
		const char* file;
		const char* image;
		bool refused;
	} cases[] = {
		{SHEET, "in.qx4f", "images/in.png", false},
		{SHEET, "alias.qx4f", "images/alias.png", false},
		{SHEET, "sub/back.qx4f", "../images/in.png", false},
		{SHEET, "out.qx4f", "images/out.png", true},
		{SHEET, "up.qx4f", "up/outside.png", true},
		{SHEET, "above.qx4f", "../outside.png", true},
		{SHEET, "sub/far.qx4f", "../../outside.png", true},
		{SHEET_OLD, "old.dat", "images/out.png", true},
		{FONT, "font.qx4f", "images/alias.png", false},
		{FONT, "fontout.qx4f", "images/out.png", true},
		{FONT, "fontup.qx4f", "up/outside.png", true},
		{FONT_OLD, "fontold.dat", "../outside.png", true},
	};
	for (const auto& c : cases)
	{
		const bool font = c.reader == FONT || c.reader == FONT_OLD;
		const bool old = c.reader == SHEET_OLD || c.reader == FONT_OLD;
		Bytes records;
		records.utf(c.image);
		if (font)
			records.i16(0).i16(0).i16(1).i16('A').i16(0).i16(0).i16(4).i16(4).i16(4);
		else
			records.i16(1).utf("s").i16(0).i16(0).i16(4).i16(4).i16(0).i16(0);
		// The older layout is the bare records. The container form wraps them in a FONT or SPRT
		// file, prefixed with the same leading 1 that sprtChunk's payload starts with.
		const std::string bytes = old ? records.str() : Bytes::file(font ? "FONT" : "SPRT", Bytes().i16(1).raw(records.str()));
		std::ofstream(root + "/" + c.file, std::ios::binary) << bytes;

		// The key the manager would store under, for example back for sub/back.qx4f.
		const std::string key = io::PathName(c.file).basename();
		// The image count is taken before the load, so a refused case can prove that its image was
		// never opened.
		const int images = context.log.count("createImage ");
		std::string message;
		try
		{
			if (font)
				res.createBitmapFont(c.file, false);
			else
				res.createSpriteSheet(c.file, false);
		}
		catch (const io::IOException& e)
		{
			message = e.what();
		}
		const bool held = font ? res.getFont(key) != nullptr : res.getSpriteSheet(key) != nullptr;
		// Accepted cases must load without an exception and leave the resource stored under its
		// key.
		if (!c.refused)
		{
			EXPECT_EQ("", message) << c.file;
			EXPECT_TRUE(held) << c.file;
			continue;
		}
		// A refused case must produce a message that has the phrase "lies outside", the image name
		// quoted as written, and the data file path under the root. Nothing may be stored and no
		// image read, so the check runs before the image is opened.
		EXPECT_NE(std::string::npos, message.find("lies outside")) << c.file << ": " << message;
		EXPECT_NE(std::string::npos, message.find(std::string("\"") + c.image + "\"")) << c.file << ": " << message;
		EXPECT_NE(std::string::npos, message.find(gametest::scratchName() + "/root/" + c.file)) << c.file << ": " << message;
		EXPECT_FALSE(held) << c.file;
		EXPECT_EQ(images, context.log.count("createImage ")) << c.file << ": the image was read";
	}
}

// addSpriteSheet registers a sheet the caller made under the key k. Releasing it removes the
// registered names, but the sheet itself, still held by mine, keeps its sprite.
TEST_F(ResourcesTest, AddedSheetIsShared)
{
	lang::Ptr<gr::Image> image = context.createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
	lang::Ptr<game::SpriteSheet> mine = new game::SpriteSheet(image.get());
	mine->createSprite("mine", 0, 0, 8, 8, 0, 0);
	res.addSpriteSheet("k", mine.get());
	EXPECT_EQ(mine.get(), res.getSpriteSheet("k"));
	EXPECT_EQ("k", res.getSpriteEntry("mine")->owner);
	res.releaseSpriteSheet("k");
	EXPECT_EQ(nullptr, res.getSprite("mine"));
	EXPECT_NE(nullptr, mine->getSprite("mine"));
}

// captureSprite registers a single sprite whose size is the captured 1024 by 768 area, with pivot
// 0.
TEST_F(ResourcesTest, CaptureSprite)
{
	res.captureSprite("shot");
	ASSERT_NE(nullptr, res.getSprite("shot"));
	EXPECT_EQ(1024, res.getSpriteWidth("shot"));
	EXPECT_EQ(768, res.getSpriteHeight("shot"));
	EXPECT_EQ(0, res.getSpritePivotX("shot"));
	gr::Image* image = res.getSpriteSheet("shot")->getImage();

	// a second capture of that name goes into the same image
	context.log.clear();
	// A second capture under a name that already exists reuses that sheet's image: the log shows
	// one capture and no new image.
	res.captureSprite("shot");
	EXPECT_EQ(1, context.log.count("captureImage"));
	EXPECT_EQ(0, context.log.count("createImage"));
	EXPECT_EQ(image, res.getSpriteSheet("shot")->getImage());
}

// The queue keeps one entry per base name across all kinds. The second request for sheet and the
// compo request for the same base name are both dropped, leaving two entries.
TEST_F(ResourcesTest, QueueKeepsOneEntryPerName)
{
	res.queueCreateSpriteSheet("sheet.qx4f");
	res.queueCreateSpriteSheet("sheet.qx4f");
	res.queueCreateCompoSpriteSet("sheet.qx4f");
	res.queueCreateCompoSpriteSet("comp.qx4f");
	ASSERT_EQ(2, res.queueSize());
	EXPECT_EQ(game::Resources::QUEUE_SPRITESHEET, res.getQueue()[0].kind);
	EXPECT_EQ(game::Resources::QUEUE_COMPOSPRITESET, res.getQueue()[1].kind);
	EXPECT_EQ("", res.getQueue()[1].path);

	// loadQueued loads and removes only the front entry; loadAllQueued then drains whatever is
	// left.
	res.loadQueued();
	EXPECT_EQ(1, res.queueSize());
	EXPECT_NE(nullptr, res.getSpriteSheet("sheet"));
	EXPECT_EQ(nullptr, res.getCompoSpriteSet("comp"));
	res.loadAllQueued();
	EXPECT_EQ(0, res.queueSize());
	EXPECT_NE(nullptr, res.getCompoSprite("pair"));
	res.loadQueued(); // empty: nothing
	EXPECT_EQ(0, res.queueSize());
}

// When the front entry fails, loadQueued throws but has already taken that entry out of the queue.
// So the queue goes from 2 to 1 and the next call loads sheet.qx4f.
TEST_F(ResourcesTest, FailedQueuedLoadLeavesTheEntryOut)
{
	res.queueCreateSpriteSheet("missing.qx4f");
	res.queueCreateSpriteSheet("sheet.qx4f");
	EXPECT_THROW(res.loadQueued(), io::IOException);
	EXPECT_EQ(1, res.queueSize());
	res.loadQueued();
	EXPECT_NE(nullptr, res.getSprite("box"));
}

// Sprites and composite sprites share one name registry, with a kind on each entry. The typed
// getters return null for a name of the other kind.
TEST_F(ResourcesTest, SpritesAndCompositesByName)
{
	res.createSpriteSheet("sheet.qx4f", false);
	res.createCompoSpriteSet("comp.qx4f", false);
	EXPECT_EQ(game::Resources::SPRITE_SHEET_SPRITE, res.getSpriteEntry("box")->kind());
	EXPECT_EQ(game::Resources::COMPO_SPRITE, res.getSpriteEntry("pair")->kind());
	EXPECT_EQ(nullptr, res.getSprite("pair"));
	EXPECT_EQ(nullptr, res.getCompoSprite("box"));
	EXPECT_EQ(res.getCompoSpriteSet("comp"), res.findCompoSpriteSet("pair"));
	EXPECT_EQ(nullptr, res.findCompoSpriteSet("box"));
	EXPECT_EQ(nullptr, res.findSpriteSheet("pair"));

	const struct
	{
		const char* name;
		int width, height, pivotX, pivotY;
	} cases[] = {{"box", 20, 10, 5, 5}, {"pair", 24, 4, 12, 2}, {"unknown", 0, 0, 0, 0}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.width, res.getSpriteWidth(c.name)) << c.name;
		EXPECT_EQ(c.height, res.getSpriteHeight(c.name)) << c.name;
		EXPECT_EQ(c.pivotX, res.getSpritePivotX(c.name)) << c.name;
		EXPECT_EQ(c.pivotY, res.getSpritePivotY(c.name)) << c.name;
	}

	EXPECT_EQ((std::vector<std::string>{"images/sheet.png 10 20 20 10"}), drawn("box", 10, 20));
	// The composite pair draws two 4 by 4 pieces, 20 pixels apart, from a single call.
	EXPECT_EQ((std::vector<std::string>{"images/sheet.png 10 20 4 4", "images/sheet.png 30 20 4 4"}), drawn("pair", 10, 20));
	EXPECT_TRUE(drawn("unknown").empty());

	// the sized form stretches sprites and leaves composites at their own size
	context.log.clear();
	// The sized form stretches box to 40 by 30. For pair it draws the same two pieces as the
	// unsized form, and for an unknown name it draws nothing.
	res.drawSprite("box", 10, 20, 40, 30, Anchor(Anchor::BOTTOM, Anchor::RIGHT));
	res.drawSprite("pair", 10, 20, 40, 30, Anchor());
	res.drawSprite("unknown", 10, 20, 40, 30, Anchor());
	EXPECT_EQ((std::vector<std::string>{"images/sheet.png -10 10 40 30", "images/sheet.png 10 20 4 4",
				  "images/sheet.png 30 20 4 4"}),
		gametest::draws(context.log));

	// Composite sets are released by base name as well, and sprite sheet names are left untouched.
	res.releaseCompoSpriteSet("x/comp.y");
	EXPECT_EQ(nullptr, res.getSpriteEntry("pair"));
	EXPECT_NE(nullptr, res.getSpriteEntry("box"));
}

// setClipRect passes the rect straight on to the context's 2D render state as well as keeping it.
TEST_F(ResourcesTest, ClipRectGoesIntoTheRenderState)
{
	res.setClipRect(gr::Rect(1, 2, 300, 400));
	EXPECT_EQ(gr::Rect(1, 2, 300, 400), res.getClipRect());
	EXPECT_EQ(gr::Rect(1, 2, 300, 400), context.getRenderState2D().clipRect);
}

// Every text operation throws when no font is set, each with its own message, which messageOf
// returns whole for comparison.
TEST_F(ResourcesTest, WithoutFontTextOperationsRaise)
{
	const struct
	{
		std::function<void()> call;
		const char* message;
	} cases[] = {
		{[&] { res.drawString("t", "k", 0, 0, Anchor()); }, "No font is set while trying to draw string"},
		{[&] { res.getStringWidth("k", 0, 1); }, "No font is set while trying to get string width"},
		{[&] { res.getFontMaxAscending(); }, "No font is set while trying to get font max ascending"},
		{[&] { res.getFontMaxDescending(); }, "No font is set while trying to get font max descending"},
		{[&] { res.getFontLeading(); }, "No font is set while trying to get font leading"},
		{[&] { res.getFontTracking(); }, "No font is set while trying to get font tracking"},
		{[&] { res.getFontHeight(); }, "No font is set while trying to get font height!"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.message, messageOf(c.call));
}

// The font check comes first. The text set exists but has no language loaded, so looking the text
// up would throw its own error, yet the message names the missing font.
TEST_F(ResourcesTest, DrawStringReportsTheMissingFontBeforeLookingUpTheText)
{
	res.createTextGroupSet("texts.qx4f", false); // no language loaded: looking the text up would raise
	EXPECT_EQ("No font is set while trying to draw string", messageOf([&] { res.drawString("texts", "hello", 0, 0, Anchor()); }));
}

// A second create with the same base name returns the held font without reading. useFont with an
// unknown name leaves no current font.
TEST_F(ResourcesTest, FontsByName)
{
	game::IFont* font = res.createBitmapFont("fonts/font.qx4f", false);
	EXPECT_EQ(font, res.createBitmapFont("font", false));
	res.useFont("nothing");
	EXPECT_EQ(nullptr, res.getCurrentFont());
	res.useFont("font");
	EXPECT_EQ(font, res.getCurrentFont());
	EXPECT_EQ("font", res.getCurrentFontName());
	EXPECT_EQ(20, res.getFontHeight());
	EXPECT_EQ(15, res.getFontMaxAscending());
	EXPECT_EQ(5, res.getFontMaxDescending());
	EXPECT_EQ(18, res.getFontLeading());
	EXPECT_EQ(2, res.getFontTracking());
	EXPECT_EQ(24, res.getStringWidth("AB", 0, 2));

	// without a text set the key itself is drawn
	context.log.clear();
	// With no text set of that name, the key itself is drawn: two draws, one for each letter of
	// "AB".
	res.drawString("none", "AB", 0, 0, Anchor());
	EXPECT_EQ(2u, gametest::draws(context.log).size());
}

// Releasing the current font by path, or reloading it, clears the current font, even when the
// reload reads the very same file.
TEST_F(ResourcesTest, ReleasingOrReplacingTheCurrentFontClearsIt)
{
	res.createBitmapFont("fonts/font.qx4f", false);
	res.useFont("font");
	res.releaseFont("fonts/font.qx4f");
	EXPECT_EQ(nullptr, res.getCurrentFont());
	EXPECT_EQ("No font is set while trying to get string width", messageOf([&] { res.getStringWidth("A", 0, 1); }));

	res.createBitmapFont("fonts/font.qx4f", false);
	res.useFont("font");
	res.createBitmapFont("fonts/font.qx4f", true);
	EXPECT_EQ(nullptr, res.getCurrentFont());
	EXPECT_THROW(res.getFontLeading(), lang::Exception);

	// releasing another font keeps the current one
	res.createBitmapFont("fonts/font_old.dat", false);
	res.useFont("font");
	res.releaseFont("font_old");
	EXPECT_NE(nullptr, res.getCurrentFont());

	// a failed reload keeps the font and leaves it current
	EXPECT_THROW(res.createBitmapFont("malformed/font.qx4f", true), io::IOException);
	EXPECT_NE(nullptr, res.getCurrentFont());
}

// With no set of that name, getString returns the key unchanged.
TEST_F(ResourcesTest, TextsByName)
{
	EXPECT_EQ("hello", res.getString("texts", "hello")); // no such set: the key
	game::TextGroupSet* set = res.createTextGroupSet("texts.qx4f", false);
	// Same base name, so the held set is returned without reading. The file holds two locales.
	EXPECT_EQ(set, res.createTextGroupSet("other/texts.bin", false));
	EXPECT_EQ(2u, set->getLocaleCodes().size());
	// The set exists but no language is loaded yet, so the lookup throws instead of returning the
	// key.
	EXPECT_THROW(res.getString("texts", "hello"), lang::Exception); // en_EN is not loaded

	res.loadLocale("texts", "en_EN");
	EXPECT_EQ("Hello", res.getString("texts", "hello"));
	// A key the loaded language lacks comes back unchanged.
	EXPECT_EQ("missing", res.getString("texts", "missing"));

	// loadLocale loads one language; the lookup language is chosen apart
	res.loadLocale("texts", "de_DE");
	EXPECT_THROW(res.getString("texts", "hello"), lang::Exception);
	res.useLocale("de_DE");
	EXPECT_EQ("de_DE", res.getLocale());
	EXPECT_EQ("Hallo", res.getString("texts", "hello"));
	// Loading a locale for a set that is not held does nothing and does not throw.
	res.loadLocale("unknown", "de_DE");

	res.createBitmapFont("fonts/font.qx4f", false);
	res.useFont("font");
	context.log.clear();
	res.drawString("texts", "hello", 0, 0, Anchor()); // "Hallo": the font has none of these glyphs
	EXPECT_TRUE(gametest::draws(context.log).empty());

	// Release by base name. After it, lookups fall back to returning the key.
	res.releaseTextGroupSet("dir/texts.x");
	EXPECT_EQ(nullptr, res.getTextGroupSet("texts"));
	EXPECT_EQ("hello", res.getString("texts", "hello"));
}

// Operations that need an output or input throw their own messages. Queries, volume and stop calls
// are quiet instead, and the master volume reads 0.
TEST_F(ResourcesTest, AudioWithoutOutput)
{
	const struct
	{
		std::function<void()> call;
		const char* message;
	} cases[] = {
		{[&] { res.createAudio("a", "audio/tone.wav", false); }, "Trying to create audio but no audio output has been created"},
		{[&] { res.playAudio("a", 1, false, 0); }, "Trying to play audio clip but no audio output has been created"},
		{[&] { res.stopAudio("a"); }, "Trying to stop audio clip but no audio output has been created"},
		{[&] { res.stopAllAudio(); }, "Trying to stop all audio clips but no audio output has been created"},
		{[&] { res.startAudioOutput(); }, "Trying to start audio output but no audio output has been created"},
		{[&] { res.startAudioInput(); }, "Trying to start audio input but no audio input has been created"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.message, messageOf(c.call));
	EXPECT_FALSE(res.isAudioPlaying("a"));
	EXPECT_FALSE(res.isAudioPlaying(3));
	EXPECT_EQ(0.0f, res.getMasterVolume());
	res.setMasterVolume(0.5f);
	res.stopAudioOutput();
	res.stopAudioInput();
}

TEST_F(ResourcesTest, AudioClips)
{
	// Creating the output is what enables every audio call below, and getAudioOutput returns the
	// same object.
	audio::AudioOutput* output = res.createAudioOutput(audio::AudioConfiguration(2, 16, 44100));
	ASSERT_NE(nullptr, output);
	EXPECT_EQ(output, res.getAudioOutput());

	// tone.wav decodes into memory as 1000 bytes of 8-bit, 8000 Hz data.
	res.createAudio("tone", "audio/tone.wav", false);
	audio::AudioClip* tone = res.getAudioClip("tone");
	ASSERT_NE(nullptr, tone);
	EXPECT_EQ(1000, tone->dataSize());
	EXPECT_EQ(8, tone->bitsPerSample());
	EXPECT_EQ(8000, tone->sampleRate());

	// A streamed clip of the same WAV still reports its 1000-byte size.
	res.createAudio("streamed", "audio/tone.wav", true);
	EXPECT_EQ(1000, res.getAudioClip("streamed")->dataSize());

	// Playing an unknown name returns -1; stopping or querying it is quiet.
	EXPECT_EQ(-1, res.playAudio("unknown", 1, false, 0));
	res.stopAudio("unknown");
	EXPECT_FALSE(res.isAudioPlaying("unknown"));

	// a new clip of a name replaces the old one, which stops playing
	res.startAudioOutput();
	const int playing = res.playAudio("tone", 1, true, 0);
	ASSERT_GE(playing, 0);
	EXPECT_TRUE(res.isAudioPlaying(playing));
	res.createAudio("tone", "audio/tone.wav", true);
	EXPECT_NE(tone, res.getAudioClip("tone"));
	EXPECT_FALSE(res.isAudioPlaying(playing));

	// A composite clip's size is the sum of its parts: 1000 + 1000 = 2000.
	res.createCompositeAudio("both", {res.getAudioClip("tone"), res.getAudioClip("streamed")});
	EXPECT_EQ(2000, res.getAudioClip("both")->dataSize());
	const int both = res.playAudio("both", 1, true, 1);
	ASSERT_GE(both, 0);
	// Replacing a composite also stops its playing handle, and the new one holds only tone's 1000
	// bytes.
	res.createCompositeAudio("both", {res.getAudioClip("tone")});
	EXPECT_FALSE(res.isAudioPlaying(both));
	EXPECT_EQ(1000, res.getAudioClip("both")->dataSize());
}

/** PCM of a file decoded on its own, in pieces of another size than the loader's. */
std::string decodeAlone(const std::string& file)
{
	// A separate reader, so the result does not depend on the manager's loader. A negative
	// dataSize marks a format whose size is unknown until decoded.
	lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(new io::BundleInputStream(file), io::guessFileFormat(file));
	EXPECT_LT(reader->dataSize(), 0) << file;
	std::string pcm;
	std::vector<char> buffer(1000);
	// The second argument passes the bytes read so far. The loop ends when readData returns 0 or
	// less.
	for (int got; (got = reader->readData(buffer.data(), int(pcm.size()), int(buffer.size()))) > 0;)
		pcm.append(buffer.data(), size_t(got));
	return pcm;
}

/** The PCM a clip holds. */
std::string clipData(audio::AudioClip* clip)
{
	std::string pcm;
	std::vector<char> buffer(1000);
	// The cursor carries the read position between getData calls, so each call returns the next
	// piece.
	audio::AudioClipCursor cursor;
	for (int got; (got = clip->getData(buffer.data(), int(buffer.size()), &cursor)) > 0;)
		pcm.append(buffer.data(), size_t(got));
	return pcm;
}

TEST_F(ResourcesTest, UnknownSizeIsReadInPieces)
{
	// The MP3 fixtures exist only if they could be made, so the test is skipped without them.
	if (access((gametest::fixtureDir() + "/audio/tone.mp3").c_str(), R_OK) != 0)
		GTEST_SKIP() << "lame was not installed when the fixtures were made";
	res.createAudioOutput(audio::AudioConfiguration(2, 16, 44100));
	// tone.mp3 fits one piece; long.mp3 grows the buffer several times
	for (const char* file : {"audio/tone.mp3", "audio/long.mp3"})
	{
		res.createAudio("mp3", file, false);
		audio::AudioClip* clip = res.getAudioClip("mp3");
		ASSERT_NE(nullptr, clip) << file;
		EXPECT_EQ(16, clip->bitsPerSample()) << file;

		// decoded whole into memory: exactly the bytes the decoder gave, no more
		const std::string pcm = decodeAlone(file);
		// A size that is not a multiple of the 4096-byte piece means that a last piece kept whole
		// would show up as extra bytes in dataSize.
		ASSERT_NE(0u, pcm.size() % 4096) << file << ": a piece-aligned size would hide a buffer left uncut";
		EXPECT_EQ(int(pcm.size()), clip->dataSize()) << file;
		EXPECT_TRUE(pcm == clipData(clip)) << file;
	}
	// long.mp3 spans more than three pieces, so loading it grows the buffer several times.
	EXPECT_GT(decodeAlone("audio/long.mp3").size(), 3u * 4096u);

	// A streamed MP3 is not decoded up front, so its size stays unknown and reads as -1.
	res.createAudio("mp3s", "audio/tone.mp3", true);
	EXPECT_EQ(-1, res.getAudioClip("mp3s")->dataSize());
}

} // namespace
