// Sprite sheets from QX4F files and the older layout: the container rules
// shared by every reader, texture coordinates, and broken files.
#include "GameTestSupport.h"

#include <game/SpriteSheet.h>
#include <io/IOException.h>

using gametest::Bytes;
using gametest::messageOf;

namespace
{

// Loads sheets straight from a path through the fake context, whose log shows which images were
// opened.
class SpriteSheetRead : public ::testing::Test
{
protected:
	gr::test::FakeContext context;

	lang::Ptr<game::SpriteSheet> load(const std::string& path)
	{
		return new game::SpriteSheet(&context, path);
	}

	/** One SPRT v1 chunk over images/sheet.png with one sprite "s". */
	static Bytes sprtChunk()
	{
		Bytes payload;
		// The six shorts after the name read back through rect as "1 2 3 4 0 0".
		payload.i16(1).utf("../images/sheet.png").i16(1).utf("s").i16(1).i16(2).i16(3).i16(4).i16(0).i16(0);
		return Bytes().chunk("SPRT", payload);
	}

	// The message for container-level faults; it carries the path exactly as it was given to load.
	std::string malformed(const std::string& path) { return "Malformed QX4F file: " + path; }
};

// Formats a sprite as x and y in the sheet, width, height, pivot x and pivot y.
std::string rect(const game::Sprite* s)
{
	return std::to_string(s->getPositionInSheetX()) + " " + std::to_string(s->getPositionInSheetY()) + " " +
		std::to_string(s->getWidth()) + " " + std::to_string(s->getHeight()) + " " + std::to_string(s->getPivotX()) + " " +
		std::to_string(s->getPivotY());
}

TEST_F(SpriteSheetRead, ReadsSpritesAndImage)
{
	lang::Ptr<game::SpriteSheet> sheet = load("sheet.qx4f");
	ASSERT_NE(nullptr, sheet->getImage());
	EXPECT_EQ(64, sheet->getImage()->width());
	EXPECT_EQ(1, context.log.count("createImage images/sheet.png"));

	std::vector<std::string> names;
	for (const auto& item : sheet->getSprites())
		names.push_back(item.first);
	// getSprites iterates in name order, as this sorted list expects.
	EXPECT_EQ((std::vector<std::string>{"box", "dot", "odd", "shared"}), names);
	EXPECT_EQ("0 0 20 10 5 5", rect(sheet->getSprite("box")));
	EXPECT_EQ("20 0 8 7 4 3", rect(sheet->getSprite("odd")));
	EXPECT_EQ(sheet.get(), sheet->getSprite("odd")->getSheet());
	// Lookups are case-sensitive.
	EXPECT_EQ(nullptr, sheet->getSprite("Box"));

	// texture coordinates over the 64 x 32 texture: top-left, top-right, bottom-left, bottom-right
	const math::float2* uv = sheet->getSprite("odd")->getTextureCoordinates();
	EXPECT_FLOAT_EQ(20.0f / 64, uv[0].x);
	EXPECT_FLOAT_EQ(0.0f, uv[0].y);
	EXPECT_FLOAT_EQ(28.0f / 64, uv[1].x);
	EXPECT_FLOAT_EQ(0.0f, uv[1].y);
	EXPECT_FLOAT_EQ(20.0f / 64, uv[2].x);
	EXPECT_FLOAT_EQ(7.0f / 32, uv[2].y);
	EXPECT_FLOAT_EQ(28.0f / 64, uv[3].x);
	EXPECT_FLOAT_EQ(7.0f / 32, uv[3].y);
}

/** An image whose texture is padded to a power of two, as on OpenGL ES 1.1. */
class PaddedImage : public gr::test::FakeImage
{
public:
	PaddedImage(gr::test::CallLog* log, int w, int h, int tw, int th) :
		FakeImage(log, w, h, gr::SurfaceFormat::A8R8G8B8),
		m_padded(new gr::test::FakeTexture(log, tw, th, gr::SurfaceFormat::A8R8G8B8))
	{}
	// Returns the padded texture, so coordinates divide by 128 by 64 rather than by the image's
	// own 100 by 50.
	gr::Texture* getTexture() const override { return m_padded.get(); }

private:
	lang::Ptr<gr::test::FakeTexture> m_padded;
};

TEST_F(SpriteSheetRead, TextureCoordinatesComeFromTheTextureSize)
{
	lang::Ptr<gr::Image> image = new PaddedImage(&context.log, 100, 50, 128, 64);
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
	const math::float2* uv = sheet->createSprite("s", 0, 0, 100, 50, 0, 0)->getTextureCoordinates();
	// The right edge is 100/128 = 0.78125, not 1, because the texture is wider than the image.
	EXPECT_FLOAT_EQ(100.0f / 128, uv[3].x);
	EXPECT_FLOAT_EQ(50.0f / 64, uv[3].y);
}

// With no texture there is no size to divide by, and all four coordinates stay 0.
TEST_F(SpriteSheetRead, NoTextureGivesZeroCoordinates)
{
	class Bare : public gr::test::FakeImage
	{
	public:
		explicit Bare(gr::test::CallLog* log) :
			FakeImage(log, 8, 8, gr::SurfaceFormat::A8R8G8B8)
		{}
		gr::Texture* getTexture() const override { return nullptr; }
	};
	lang::Ptr<gr::Image> image = new Bare(&context.log);
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
	const math::float2* uv = sheet->createSprite("s", 1, 1, 4, 4, 0, 0)->getTextureCoordinates();
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(0.0f, uv[i].x);
		EXPECT_EQ(0.0f, uv[i].y);
	}
}

TEST_F(SpriteSheetRead, CreateSpriteReplacesOneOfTheSameName)
{
	lang::Ptr<gr::Image> image = context.createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
	// first keeps the replaced sprite alive. The sheet still holds one entry, the second.
	lang::Ptr<game::Sprite> first = sheet->createSprite("s", 0, 0, 1, 1, 0, 0);
	game::Sprite* second = sheet->createSprite("s", 1, 1, 2, 2, 0, 0);
	EXPECT_EQ(second, sheet->getSprite("s"));
	EXPECT_EQ(1u, sheet->getSprites().size());
}

// A sprite that outlives its sheet loses its back-pointer, and a later draw makes no call at all.
TEST_F(SpriteSheetRead, ASpriteHeldPastItsSheetDrawsNothing)
{
	lang::Ptr<game::Sprite> sprite;
	{
		lang::Ptr<gr::Image> image = context.createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
		sprite = sheet->createSprite("s", 0, 0, 4, 4, 0, 0);
		sprite->draw(&context, 0, 0, game::Anchor());
	}
	const int drawn = context.log.count("Image::drawUV");
	ASSERT_EQ(1, drawn);
	EXPECT_EQ(nullptr, sprite->getSheet());
	sprite->draw(&context, 0, 0, game::Anchor());
	EXPECT_EQ(drawn, context.log.count("Image::drawUV"));
}

TEST_F(SpriteSheetRead, UnknownTenByteChunkIsSkipped)
{
	// The ABCD chunk carries ten bytes under a tag no reader knows. It is skipped by its size, and
	// the SPRT chunk after it is still read.
	const std::string path = gametest::writeScratch("unknown.qx4f",
		Bytes::container(Bytes().chunk("ABCD", Bytes().raw("0123456789")).raw(sprtChunk().str())));
	lang::Ptr<game::SpriteSheet> sheet = load(path);
	ASSERT_NE(nullptr, sheet->getSprite("s"));
	EXPECT_EQ("1 2 3 4 0 0", rect(sheet->getSprite("s")));
}

TEST_F(SpriteSheetRead, LengthFieldUpToTheRestIsAccepted)
{
	const struct
	{
		int delta;
		bool ok;
	} cases[] = {{0, true}, {-5, true}, {1, false}, {-1000, false}};
	for (const auto& c : cases)
	{
		const std::string path = gametest::writeScratch("length.qx4f", Bytes::container(sprtChunk(), c.delta));
		const std::string message = messageOf([&] { load(path); });
		EXPECT_EQ(c.ok ? std::string() : malformed(path), message) << "length delta " << c.delta;
	}
}

TEST_F(SpriteSheetRead, ChunkSizeBeyondTheRestOrNegativeIsMalformed)
{
	for (int size : {1000, 33, -1, int(0x80000000)})
	{
		Bytes chunks;
		// The ABCD chunk is followed by 32 bytes and then a valid SPRT chunk. Every size listed
		// must still be rejected as malformed.
		chunks.tag("ABCD").i32(size).raw(std::string(32, 'x')).raw(sprtChunk().str());
		const std::string path = gametest::writeScratch("size.qx4f", Bytes::container(chunks));
		EXPECT_EQ(malformed(path), messageOf([&] { load(path); })) << size;
	}
	// an own-tag chunk too small for its version
	const std::string path = gametest::writeScratch("small.qx4f", Bytes::container(Bytes().chunk("SPRT", Bytes().i8(0))));
	EXPECT_EQ(malformed(path), messageOf([&] { load(path); }));
}

TEST_F(SpriteSheetRead, OlderLayoutWithoutContainer)
{
	// A file without a container: the same box and odd as sheet.qx4f, with the same rects and
	// image.
	lang::Ptr<game::SpriteSheet> sheet = load("older.dat");
	EXPECT_EQ(2u, sheet->getSprites().size());
	EXPECT_EQ("0 0 20 10 5 5", rect(sheet->getSprite("box")));
	EXPECT_EQ("20 0 8 7 4 3", rect(sheet->getSprite("odd")));
	EXPECT_EQ(1, context.log.count("createImage images/sheet.png"));
}

TEST_F(SpriteSheetRead, NoRecordsGivesAnEmptySheetWithItsImage)
{
	lang::Ptr<game::SpriteSheet> sheet = load("empty.qx4f");
	EXPECT_TRUE(sheet->getSprites().empty());
	ASSERT_NE(nullptr, sheet->getImage());
	EXPECT_EQ(32, sheet->getImage()->height());

	// a negative count reads no records either
	Bytes payload;
	// A negative record count reads no records and does not fail.
	payload.i16(1).utf("../images/sheet.png").i16(-3);
	const std::string path = gametest::writeScratch("negcount.qx4f", Bytes::container(Bytes().chunk("SPRT", payload)));
	EXPECT_TRUE(load(path)->getSprites().empty());
}

TEST_F(SpriteSheetRead, DuplicateNamesKeepTheSecond)
{
	// When one file holds a name twice, the later record replaces the earlier one.
	lang::Ptr<game::SpriteSheet> sheet = load("images/dup.qx4f");
	ASSERT_EQ(1u, sheet->getSprites().size());
	EXPECT_EQ("1 2 5 6 0 0", rect(sheet->getSprite("x")));
}

TEST_F(SpriteSheetRead, ImageNameIsRelativeToTheDataFile)
{
	// The image name is resolved from the data file's folder: images/dup.qx4f opens
	// images/dup.png, and bare.qx4f opens bare.png.
	load("images/dup.qx4f");
	EXPECT_EQ(1, context.log.count("createImage images/dup.png"));
	load("bare.qx4f");
	EXPECT_EQ(1, context.log.count("createImage bare.png"));
}

TEST_F(SpriteSheetRead, UnknownVersionIsSkippedBySize)
{
	// A chunk of an unknown version is skipped by its size, including the image it names, which is
	// never opened.
	lang::Ptr<game::SpriteSheet> sheet = load("versions.qx4f");
	EXPECT_EQ(nullptr, sheet->getSprite("skipped"));
	EXPECT_NE(nullptr, sheet->getSprite("kept"));
	EXPECT_EQ(0, context.log.count("createImage images/missing.png"));
}

TEST_F(SpriteSheetRead, SecondChunkReplacesTheImage)
{
	// Sprites from both SPRT chunks are kept. The image is the one named by the second chunk, 16
	// wide.
	lang::Ptr<game::SpriteSheet> sheet = load("two_sprt.qx4f");
	EXPECT_NE(nullptr, sheet->getSprite("a"));
	EXPECT_NE(nullptr, sheet->getSprite("b"));
	EXPECT_EQ(16, sheet->getImage()->width());
}

TEST_F(SpriteSheetRead, BrokenFiles)
{
	// Stream-level messages name the full bundle path, while the malformed messages use the path
	// as given to load.
	const std::string root = io::detail::bundlePath() + "/";
	const struct
	{
		const char* file;
		std::string expected; // "" reads, a prefix of the message otherwise
	} cases[] = {
		{"malformed/unknown-chunk.sprt", ""},
		{"malformed/unknown-version.sprt", ""},
		{"malformed/bad-length.sprt", malformed("malformed/bad-length.sprt")},
		{"malformed/bad-chunk-size.sprt", malformed("malformed/bad-chunk-size.sprt")},
		{"malformed/negative-chunk-size.sprt", malformed("malformed/negative-chunk-size.sprt")},
		{"malformed/negative-string.sprt", "Invalid UTF-8 data in " + root + "malformed/negative-string.sprt."},
		{"malformed/truncated.sprt", "Unexpected end of file in " + root + "malformed/truncated.sprt."},
		// the payload without container and version is the older layout
		{"malformed/no-magic.sprt", ""},
		{"malformed/no-such-file.sprt", "Failed to open " + root + "malformed/no-such-file.sprt"},
	};
	for (const auto& c : cases)
	{
		const std::string message = messageOf([&] { load(c.file); });
		if (c.expected.empty())
			EXPECT_EQ("", message) << c.file;
		else
			EXPECT_EQ(c.expected, message.substr(0, c.expected.size())) << c.file;
	}
}

TEST_F(SpriteSheetRead, FailuresAreIOExceptions)
{
	// Both container faults and stream faults surface as io::IOException.
	EXPECT_THROW(load("malformed/bad-length.sprt"), io::IOException);
	EXPECT_THROW(load("malformed/truncated.sprt"), io::IOException);
}

} // namespace
