#ifndef TESTS_GAME_LABELFAKE_H
#define TESTS_GAME_LABELFAKE_H

// A fake platform rasteriser for system-font tests: no fonts, fixed metrics,
// and a record of every label rendered.

#include <game/SystemFontRasterizer.h>
#include <lang/String.h>
#include <cstdint>
#include <string>
#include <vector>

namespace labeltest
{

using game::SystemFontRasterizer;

/** What the fake rasteriser was asked to do. */
struct RasterLog
{
	std::vector<std::string> rendered;
	std::vector<uint32_t> colours;
	int listings = 0;
};

/**
 * 10 pixels per printable code point, size + 8 pixels high (20 at size
 * 12), ascender 15, descender 5, leading 21. Control characters measure nothing. render fills
 * the whole label with the colour (as premultiplied R, G, B, A).
 */
class FakeFace : public SystemFontRasterizer::Face
{
public:
	FakeFace(RasterLog* log, int size) :
		m_log(log),
		m_size(size)
	{}

	float ascender() const override { return 15.7f; }
	float descender() const override { return 5.2f; }
	float leading() const override { return 21.9f; }

	Extent measure(const std::string& text) const override
	{
		int n = 0;
		for (char32_t c : lang::string::toUTF32string(text))
			n += c >= 0x20 ? 1 : 0;
		Extent e = {n ? 10.0f * float(n) + 0.5f : 0.0f, n ? float(m_size + 8) + 0.5f : 0.0f};
		return e;
	}

	void render(const std::string& text, uint32_t colour, int width, int height, uint8_t* pixels, int pitch) const override
	{
		m_log->rendered.push_back(text);
		m_log->colours.push_back(colour);
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				uint8_t* p = pixels + y * pitch + x * 4;
				p[0] = uint8_t(colour);
				p[1] = uint8_t(colour >> 8);
				p[2] = uint8_t(colour >> 16);
				p[3] = uint8_t(colour >> 24);
			}
		}
	}

private:
	RasterLog* m_log;
	int m_size;
};

class FakeRasterizer : public SystemFontRasterizer
{
public:
	explicit FakeRasterizer(RasterLog* log) :
		m_log(log)
	{}

	Face* openFace(const std::string& name, int size) override
	{
		return name == "Fake" || name == "Other" ? new FakeFace(m_log, size) : nullptr;
	}

	std::vector<std::string> fontNames() override
	{
		++m_log->listings;
		return {"Fake", "Other"};
	}

private:
	RasterLog* m_log;
};

} // labeltest

#endif // TESTS_GAME_LABELFAKE_H
