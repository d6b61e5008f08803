// The sample game's generated data in the build's bundle: every sprite, font,
// text and sound that the game's scripts name is there, in its size, and
// reads with the engine's own readers.
#include "FakeContext.h"

#include <audio/AudioReader.h>
#include <game/BitmapFont.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include <gtest/gtest.h>
#include <img/ImageReader.h>
#include <io/detail/detail.h>
#include <io/FileInputStream.h>
#include <lang/String.h>
#include <util/JSONObject.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Every path the tests open themselves is joined to this directory. BundleRoot hands the same
// directory to io::detail::setBundlePath before any test runs, and the tests rely on that when
// they give SpriteSheet, BitmapFont and TextGroupSet paths relative to the bundle.
const std::string kBundle = std::string(FLINDOR_BINARY_DIR) + "/bundle";

// Registered as a global gtest environment, so SetUp runs once before the first test.
class BundleRoot : public ::testing::Environment
{
public:
	void SetUp() override { io::detail::setBundlePath(kBundle); }
};

// The registration runs during static initialisation. gtest takes ownership of the environment,
// and the returned pointer is kept only so that the call happens.
const ::testing::Environment* const kBundleRoot = ::testing::AddGlobalTestEnvironment(new BundleRoot);

// Expected name and pixel size of one sprite; the test also expects its pivot at half of each
// size, using integer division.
struct SpriteCase
{
	std::string name;
	int width;
	int height;
};

// Three materials times four shapes times three states give 36 generated names, such as
// "block_glass_beam_2" at 96 x 24. With the four fixed names, the blocks sheet must hold exactly
// 40 sprites.
std::vector<SpriteCase> blockSprites()
{
	std::vector<SpriteCase> out;
	const struct
	{
		const char* name;
		int w, h;
	} shapes[] = {{"square", 64, 64}, {"plank", 192, 24}, {"beam", 96, 24}, {"ball", 56, 56}};
	for (const char* material : {"wood", "stone", "glass"})
		for (const auto& shape : shapes)
			for (int state = 0; state < 3; ++state)
				out.push_back({std::string("block_") + material + "_" + shape.name + "_" + std::to_string(state), shape.w, shape.h});
	out.push_back({"block_static_square", 64, 64});
	out.push_back({"block_static_plank", 192, 24});
	out.push_back({"block_hazard_crate_0", 64, 64});
	out.push_back({"block_hazard_crate_1", 64, 64});
	return out;
}

// 19 sprites, all named individually.
std::vector<SpriteCase> actorSprites()
{
	return {{"projectile_basic", 44, 44}, {"projectile_heavy", 56, 56}, {"projectile_bomb", 48, 48}, {"target_small_0", 48, 48},
		{"target_small_1", 48, 48}, {"target_big_0", 72, 72}, {"target_big_1", 72, 72}, {"launcher_back", 60, 150},
		{"launcher_front", 60, 150}, {"band", 8, 8}, {"aim_dot", 12, 12}, {"star_full", 64, 64}, {"star_empty", 64, 64},
		{"particle_wood", 16, 16}, {"particle_stone", 16, 16}, {"particle_glass", 16, 16}, {"particle_smoke", 32, 32},
		{"particle_spark", 8, 8}, {"particle_star", 24, 24}};
}

// Nine fixed entries plus nine 96 x 96 buttons give 18 sprites.
std::vector<SpriteCase> uiSprites()
{
	std::vector<SpriteCase> out = {{"logo", 512, 160}, {"panel_top", 520, 64}, {"panel_middle", 520, 64}, {"panel_bottom", 520, 64},
		{"button_play", 160, 160}, {"level_tile", 112, 112},
		{"level_tile_locked", 112, 112}, {"slider_track", 300, 16}, {"slider_knob", 40, 40}};
	for (const char* b : {"back", "retry", "next", "menu", "pause", "sound_on", "sound_off", "music_on", "music_off"})
		out.push_back({std::string("button_") + b, 96, 96});
	return out;
}

// Eight sprites of the meadow theme.
std::vector<SpriteCase> themeSprites()
{
	return {{"bg_sky", 1024, 768}, {"bg_hills", 1024, 320}, {"fg_grass", 1024, 96}, {"ground", 128, 128}, {"theme_tree", 160, 240},
		{"theme_bush", 120, 80}, {"theme_cloud", 200, 100}, {"theme_rock", 100, 70}};
}

// One sheet under test: the sheet file the engine parses, its PNG atlas decoded separately, and
// the function that lists the exact set of sprites the sheet must hold.
struct SheetCase
{
	const char* file;
	const char* atlas;
	std::vector<SpriteCase> (*sprites)();
};

const SheetCase kSheets[] = {
	{"data_ipad/sheets/blocks.qx4f", "data_ipad/sheets/blocks.png", blockSprites},
	{"data_ipad/sheets/actors.qx4f", "data_ipad/sheets/actors.png", actorSprites},
	{"data_ipad/sheets/ui.qx4f", "data_ipad/sheets/ui.png", uiSprites},
	{"data_ipad/sheets/theme_meadow.qx4f", "data_ipad/sheets/theme_meadow.png", themeSprites},
};

// A power of two has a single bit set, so clearing its lowest set bit with v & (v - 1) leaves
// zero: 64 & 63 is 0, while 96 & 95 is 64. The v > 0 test rejects zero and negative values.
bool powerOfTwo(int v)
{
	return v > 0 && (v & (v - 1)) == 0;
}

/** The pixels of an atlas (A8R8G8B8), decoded by the engine's image reader. */
std::vector<uint32_t> atlasPixels(const std::string& bundlePath, int* width, int* height)
{
	// The size is taken from the reader before decoding so that the buffer can be allocated first.
	// The stride is width * 4 bytes because each A8R8G8B8 pixel is one 32-bit word.
	img::ImageReader reader(new io::FileInputStream(kBundle + "/" + bundlePath), io::FILEFORMAT_PNG);
	*width = reader.surfaceWidth();
	*height = reader.surfaceHeight();
	// Casting to size_t before multiplying keeps the pixel count out of int arithmetic.
	std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
	reader.readSurface(pixels.data(), *width * 4, *width, *height, gr::SurfaceFormat::A8R8G8B8, nullptr, gr::SurfaceFormat());
	return pixels;
}

/** The alpha channel of an atlas. */
std::vector<uint8_t> atlasAlpha(const std::string& bundlePath, int* width, int* height)
{
	const std::vector<uint32_t> pixels = atlasPixels(bundlePath, width, height);
	std::vector<uint8_t> alpha(pixels.size());
	// Alpha is the top byte of each A8R8G8B8 word.
	for (size_t i = 0; i < pixels.size(); ++i)
		alpha[i] = uint8_t(pixels[i] >> 24);
	return alpha;
}

TEST(SampleSheets, EveryNamedSpriteIsThereInItsSizeOnAPowerOfTwoAtlas)
{
	gr::test::FakeContext context;
	for (const SheetCase& sheetCase : kSheets)
	{
		SCOPED_TRACE(sheetCase.file);
		// Loads the sheet through the engine, with FakeContext standing in for a rendering
		// context.
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, sheetCase.file);
		ASSERT_NE(nullptr, sheet->getImage());
		const int w = sheet->getImage()->width();
		const int h = sheet->getImage()->height();
		// no renderer has to pad these textures (OpenGL ES 1.1 without the NPOT extension)
		EXPECT_TRUE(powerOfTwo(w) && powerOfTwo(h)) << w << " x " << h;

		int aw = 0, ah = 0;
		const std::vector<uint8_t> alpha = atlasAlpha(sheetCase.atlas, &aw, &ah);
		// The independently decoded atlas must have the sheet image's size, because the alpha
		// vector is indexed with w below.
		ASSERT_EQ(w, aw);
		ASSERT_EQ(h, ah);

		const std::vector<SpriteCase> expected = sheetCase.sprites();
		// The expected names are all distinct. Since every one of them must be found below, an
		// equal count leaves no room for extra sprites.
		EXPECT_EQ(expected.size(), sheet->getSprites().size()) << "the sheet holds sprites that no one names";
		std::vector<const game::Sprite*> seen;
		for (const SpriteCase& c : expected)
		{
			SCOPED_TRACE(c.name);
			const game::Sprite* s = sheet->getSprite(c.name);
			ASSERT_NE(nullptr, s);
			EXPECT_EQ(c.width, s->getWidth());
			EXPECT_EQ(c.height, s->getHeight());
			EXPECT_EQ(c.width / 2, s->getPivotX());
			EXPECT_EQ(c.height / 2, s->getPivotY());
			const int x = s->getPositionInSheetX();
			const int y = s->getPositionInSheetY();
			// Asserted rather than expected, because the pixel loop below indexes alpha inside
			// this rectangle.
			ASSERT_TRUE(x >= 0 && y >= 0 && x + s->getWidth() <= w && y + s->getHeight() <= h);

			// drawn: some opaque pixels inside the rectangle
			int opaque = 0;
			for (int row = y; row < y + s->getHeight(); ++row)
				for (int col = x; col < x + s->getWidth(); ++col)
					opaque += alpha[size_t(row) * size_t(w) + size_t(col)] > 128;
			// For a 64 x 64 square, more than 4096 / 20 = 204 pixels must be opaque.
			EXPECT_GT(opaque, s->getWidth() * s->getHeight() / 20);

			// no two sprites share pixels
			for (const game::Sprite* o : seen)
			{
				// Two rectangles are apart when one lies wholly to the left, right, above or below
				// the other. The ends are half-open, so rectangles whose edges only touch (x +
				// width equal to the other's x) count as apart. Each sprite is compared with all
				// earlier ones.
				const bool apart = x + s->getWidth() <= o->getPositionInSheetX() || o->getPositionInSheetX() + o->getWidth() <= x ||
					y + s->getHeight() <= o->getPositionInSheetY() || o->getPositionInSheetY() + o->getHeight() <= y;
				EXPECT_TRUE(apart) << "overlaps " << o->getPositionInSheetX() << "," << o->getPositionInSheetY();
			}
			seen.push_back(s);
		}
	}
}

// The renderers blend sprites and glyphs as premultiplied colour (one, one
// minus source alpha): a pixel whose colour stands above its alpha adds
// more light than it covers (white glass, light rims round soft edges).
TEST(SampleSheets, EveryAtlasHoldsPremultipliedColour)
{
	// The four sheet atlases followed by the three font atlases.
	std::vector<std::string> atlases;
	for (const SheetCase& sheetCase : kSheets)
		atlases.push_back(sheetCase.atlas);
	for (const char* font : {"font_big", "font_small", "font_outline"})
		atlases.push_back(std::string("data_ipad/fonts/") + font + ".png");
	for (const std::string& atlas : atlases)
	{
		SCOPED_TRACE(atlas);
		int w = 0, h = 0;
		const std::vector<uint32_t> pixels = atlasPixels(atlas, &w, &h);
		size_t above = 0, translucent = 0;
		for (uint32_t p : pixels)
		{
			const uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
			// In premultiplied colour no channel exceeds alpha. For example, a = 128 with r = 200
			// is counted here.
			above += std::max(r, std::max(g, b)) > a;
			// Only partly covered pixels show whether colour was scaled by alpha, so an atlas with
			// none would pass without proving anything.
			translucent += a > 0 && a < 255;
		}
		EXPECT_EQ(0u, above) << "of " << pixels.size() << " pixels";
		EXPECT_GT(translucent, 0u) << "no soft edges to check";
	}
}

TEST(SampleFonts, TheOutlinedFontDrawsNumbersWhiteInADarkRing)
{
	gr::test::FakeContext context;
	// The glyphs are sprites of the font's sheet, named by the decimal code of the character.
	lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, "data_ipad/fonts/font_outline.qx4f");
	// The string includes a space, so the space character is checked too.
	for (char c : std::string("0123456789 +-"))
		EXPECT_TRUE(font->isCharacterSupported(c)) << c;
	EXPECT_GE(font->getLeading(), 24);
	EXPECT_LE(font->getLeading(), 36);
	int w = 0, h = 0;
	const std::vector<uint32_t> pixels = atlasPixels("data_ipad/fonts/font_outline.png", &w, &h);
	for (const char* digit : {"48", "56"}) // the glyphs of 0 and 8 by their codes
	{
		SCOPED_TRACE(digit);
		const game::Sprite* glyph = font->getSheet()->getSprite(digit);
		ASSERT_NE(nullptr, glyph);
		const int x0 = glyph->getPositionInSheetX(), y0 = glyph->getPositionInSheetY();
		int white = 0, dark = 0;
		for (int y = y0; y < y0 + glyph->getHeight(); ++y)
			for (int x = x0; x < x0 + glyph->getWidth(); ++x)
			{
				const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
				// Only fully opaque pixels are counted. In premultiplied colour a translucent
				// white edge pixel has a low red value, and would otherwise be counted as dark.
				if (p >> 24 < 255)
					continue;
				// Only the red channel is inspected, which distinguishes white from dark.
				white += ((p >> 16) & 255) > 240;
				dark += ((p >> 16) & 255) < 80;
			}
		EXPECT_GT(white, 20);
		EXPECT_GT(dark, 20);
		// across the middle row the first and the last opaque pixels are the ring's
		const int y = y0 + glyph->getHeight() / 2;
		int first = -1, last = -1;
		for (int x = x0; x < x0 + glyph->getWidth(); ++x)
			if (pixels[size_t(y) * size_t(w) + size_t(x)] >> 24 == 255)
				(first < 0 ? first : last) = x;
		ASSERT_GE(first, 0);
		ASSERT_GT(last, first);
		EXPECT_LT((pixels[size_t(y) * size_t(w) + size_t(first)] >> 16) & 255, 80u);
		EXPECT_LT((pixels[size_t(y) * size_t(w) + size_t(last)] >> 16) & 255, 80u);
	}
}

TEST(SampleFonts, BothFontsHaveTheGermanLettersAndTheirSizes)
{
	gr::test::FakeContext context;
	// Converted to UTF-32 so that each letter, such as ß or €, is one code point that can be
	// passed to isCharacterSupported.
	const std::u32string needed = lang::string::toUTF32string(
		"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÄÖÜäöüßéàç .,:;!?-+*/%()'\"#&@€…");
	const struct
	{
		const char* file;
		int size;
	} fonts[] = {{"data_ipad/fonts/font_big.qx4f", 48}, {"data_ipad/fonts/font_small.qx4f", 24}};
	// Width of the same sample string in each font, compared after the loop.
	int widths[2] = {0, 0};
	for (int i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(fonts[i].file);
		lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, fonts[i].file);
		ASSERT_NE(nullptr, font->getSheet());
		EXPECT_TRUE(powerOfTwo(font->getSheet()->getImage()->width()) && powerOfTwo(font->getSheet()->getImage()->height()));
		for (char32_t c : needed)
			EXPECT_TRUE(font->isCharacterSupported(int(c))) << "U+" << std::hex << int(c);
		// the line spacing of DejaVu Sans is a little above its pixel size
		EXPECT_GE(font->getLeading(), fonts[i].size);
		// The upper bound is 72 for the 48-pixel font and 36 for the 24-pixel font.
		EXPECT_LE(font->getLeading(), fonts[i].size * 3 / 2);
		EXPECT_GT(font->getMaxAscending(), fonts[i].size / 2);
		// The same string is measured in both fonts.
		widths[i] = font->getStringWidth("Lautstärke 1234", 0, 15);
	}
	// Half the pixel size should give about half the width: the ratio must lie between 1.7 and
	// 2.3.
	EXPECT_NEAR(2.0, double(widths[0]) / widths[1], 0.3);
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

TEST(SampleTexts, EveryTextOfBothLanguagesReadsBackAsWritten)
{
	// The source JSON is read from the source tree, not from the bundle, so that the compiled
	// texts.qx4f is compared against what it was built from.
	const std::string json = readFile(std::string(FLINDOR_SOURCE_DIR) + "/data/texts/texts.json");
	util::JSONObject table(json.c_str());
	ASSERT_FALSE(table.isNull());

	lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet("data_ipad/texts/texts.qx4f");
	set->loadLocaleCodes();
	// Vector equality, so both the set and the order of the locale codes must match.
	ASSERT_EQ((std::vector<std::string>{"en_EN", "de_DE"}), set->getLocaleCodes());
	set->loadTextGroup("ALL");
	const auto& english = set->getTextGroup("en_EN")->getTexts();
	EXPECT_GE(english.size(), 10u);
	for (const char* language : {"en_EN", "de_DE"})
	{
		SCOPED_TRACE(language);
		const auto& texts = set->getTextGroup(language)->getTexts();
		// Each language must hold as many texts as English does.
		EXPECT_EQ(english.size(), texts.size());
		const util::JSONObject words = table.getObject(language);
		for (const auto& item : texts)
		{
			// Every compiled text must exist in its language's JSON object and match it byte for
			// byte.
			const char* written = words.getString(item.first.c_str());
			ASSERT_NE(nullptr, written) << item.first;
			EXPECT_EQ(std::string(written), item.second) << item.first;
		}
	}
}

// Accepted length range in seconds, and whether the game loops the sound.
struct SoundCase
{
	const char* name;
	double minSeconds;
	double maxSeconds;
	bool loop;
};

// The three rolling sounds are the only loops, each 1 to 2 s long; all the others play once.
const SoundCase kSounds[] = {
	{"roll_wood", 1, 2, true},
	{"roll_stone", 1, 2, true},
	{"roll_glass", 1, 2, true},
	{"impact_wood", 0.05, 1, false},
	{"impact_stone", 0.05, 1, false},
	{"impact_glass", 0.05, 1, false},
	{"break_wood", 0.2, 2, false},
	{"break_stone", 0.2, 2, false},
	{"break_glass", 0.2, 2, false},
	{"explosion", 0.5, 3, false},
	{"launch", 0.1, 1.5, false},
	{"stretch", 0.1, 1.5, false},
	{"target_hit", 0.05, 1, false},
	{"target_destroyed", 0.1, 1.5, false},
	{"ui_click", 0.01, 0.3, false},
	{"level_won", 0.5, 4, false},
	{"level_lost", 0.5, 4, false},
	{"star", 0.2, 2, false},
};

// Reads in chunks of 64 KiB, starting at byte position pos, until readData returns 0 or less. Each
// pair of bytes, low byte first, becomes one signed sample.
std::vector<int16_t> readAll(audio::AudioReader& reader)
{
	std::vector<int16_t> samples;
	std::vector<char> buffer(1 << 16);
	for (int pos = 0;;)
	{
		const int n = reader.readData(buffer.data(), pos, int(buffer.size()));
		if (n <= 0)
			break;
		const size_t old = samples.size();
		samples.resize(old + size_t(n) / 2);
		for (size_t i = 0; i < size_t(n) / 2; ++i)
			samples[old + i] = int16_t(uint16_t(uint8_t(buffer[2 * i])) | uint16_t(uint8_t(buffer[2 * i + 1])) << 8);
		pos += n;
	}
	return samples;
}

// Largest magnitude in [from, to). It is computed as int, so a sample of -32768 gives 32768.
int peakOf(const std::vector<int16_t>& s, size_t from, size_t to)
{
	int peak = 0;
	for (size_t i = from; i < to; ++i)
		peak = std::max(peak, std::abs(int(s[i])));
	return peak;
}

// Root of the mean square over the half-open range [from, to).
double rmsOf(const std::vector<int16_t>& s, size_t from, size_t to)
{
	double sum = 0;
	for (size_t i = from; i < to; ++i)
		sum += double(s[i]) * s[i];
	return std::sqrt(sum / double(to - from));
}

TEST(SampleSounds, EveryEffectDecodesAsSixteenBitMonoAt44100)
{
	for (const SoundCase& c : kSounds)
	{
		SCOPED_TRACE(c.name);
		audio::AudioReader reader(new io::FileInputStream(kBundle + "/data_ipad/sounds/" + c.name + ".wav"), io::FILEFORMAT_WAV);
		EXPECT_EQ(44100, reader.sampleRate());
		EXPECT_EQ(1, reader.channels());
		EXPECT_EQ(16, reader.bitsPerSample());
		const std::vector<int16_t> s = readAll(reader);
		// Every byte of the data chunk must decode, at two bytes per sample.
		EXPECT_EQ(size_t(reader.dataSize()) / 2, s.size());
		// The sound is mono, so samples / 44100 gives seconds: 66150 samples is 1.5 s.
		const double seconds = double(s.size()) / 44100;
		EXPECT_GE(seconds, c.minSeconds);
		EXPECT_LE(seconds, c.maxSeconds);
		// audible, and made with headroom (no clipped peaks)
		const int peak = peakOf(s, 0, s.size());
		// The peak must be above 3276, a tenth of full scale. It must also be below 32767, so a
		// sample at either extreme fails.
		EXPECT_GT(peak, 32767 / 10);
		EXPECT_LT(peak, 32767);
	}
}

TEST(SampleSounds, RollingLoopsRunFromTheirEndIntoTheirStartWithoutAClick)
{
	for (const SoundCase& c : kSounds)
	{
		if (!c.loop)
			continue;
		SCOPED_TRACE(c.name);
		audio::AudioReader reader(new io::FileInputStream(kBundle + "/data_ipad/sounds/" + c.name + ".wav"), io::FILEFORMAT_WAV);
		const std::vector<int16_t> s = readAll(reader);
		// More than one second of sound, which also guarantees the 50 ms windows below fit.
		ASSERT_GT(s.size(), 44100u);
		// The step from the last sample to the first is no bigger than the
		// steps inside the sound: a cut loop jumps by about its amplitude.
		double meanStep = 0;
		int maxStep = 0;
		// Collects the mean and the largest absolute difference between neighbouring samples.
		for (size_t i = 1; i < s.size(); ++i)
		{
			const int step = std::abs(int(s[i]) - int(s[i - 1]));
			meanStep += step;
			maxStep = std::max(maxStep, step);
		}
		meanStep /= double(s.size() - 1);
		const int seam = std::abs(int(s.front()) - int(s.back()));
		// A mean step of 200 allows a seam of up to 816.
		EXPECT_LE(seam, 4 * meanStep + 16) << "mean step " << meanStep << ", largest " << maxStep;
		// and no fade to silence at either end (which would be heard as a gap)
		const size_t window = 44100 / 20;
		const double whole = rmsOf(s, 0, s.size());
		EXPECT_GT(rmsOf(s, 0, window), whole / 2);
		EXPECT_GT(rmsOf(s, s.size() - window, s.size()), whole / 2);
	}
}

TEST(SampleMusic, TheTuneDecodesToTwentyToThirtySeconds)
{
	audio::AudioReader reader(new io::FileInputStream(kBundle + "/data_ipad/music/theme.mp3"), io::FILEFORMAT_MP3);
	EXPECT_EQ(44100, reader.sampleRate());
	ASSERT_EQ(16, reader.bitsPerSample());
	const int channels = reader.channels();
	ASSERT_GE(channels, 1);
	const std::vector<int16_t> s = readAll(reader);
	// The samples are interleaved, so the count is divided by the channel count: 2,205,000 stereo
	// samples is 25 s.
	const double seconds = double(s.size()) / channels / 44100;
	EXPECT_GE(seconds, 20.0);
	EXPECT_LE(seconds, 30.0);
	// music all through: every second of it has sound
	const size_t second = size_t(44100 * channels);
	for (size_t from = 0; from + second <= s.size(); from += second)
		EXPECT_GT(rmsOf(s, from, from + second), 300.0) << "second " << from / second;
}

} // namespace
