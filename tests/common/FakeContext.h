/*
 * A test double for gr::Context that turns every graphics call into one text line in a CallLog
 * owned by the FakeContext as its public log member. Each object the context creates keeps a raw
 * pointer to that same log. Its contextDestroyed override nulls the pointer, which is how the
 * objects stop recording. Line formats each entry; FakeImage forwards all pixel work to a
 * FakeTexture it owns. State-changing context calls flush the base class's render batcher before
 * logging themselves, so batched draws appear in the log ahead of the change that ends them.
 */
#ifndef TESTS_COMMON_FAKECONTEXT_H
#define TESTS_COMMON_FAKECONTEXT_H

// A recording gr::Context for tests: no GPU, every call is appended as a
// line of text to a shared log ("fillRect2D 0xff00ff00 1 2 3 4"), and the
// objects it creates (FakeShader, FakeTexture, FakeImage, FakePrimitive)
// record into the same log. Primitives are gr::DIPrimitive, so their vertex
// data can be inspected; images keep their pixels in memory (in their own
// format) and decode files with img::ImageReader. The 2-D batcher of the
// base class is real: flushes draw through getDynamicPrimitive, the shader
// and FakePrimitive::render, all recorded.
//
// Objects the context makes are its dependents, as with every context: once
// it is destroyed they record nothing more (the log died with it).
//
// Header only: include "FakeContext.h" from any test (tests/common is on
// every test's include path).

#include <gr/Context.h>
#include <gr/DIPrimitive.h>
#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <img/ImageReader.h>
#include <io/InputStream.h>
#include <io/OutputStream.h>
#include <lang/Ptr.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gr
{
namespace test
{

/** The shared call log. */
class CallLog
{
public:
	// Public so tests can read or edit lines directly; lines stay in the order the calls were
	// made.
	std::vector<std::string> calls;

	void add(const std::string& line) { calls.push_back(line); }
	void clear() { calls.clear(); }

	/** Number of lines that start with prefix. */
	int count(const std::string& prefix) const
	{
		// Matching is by prefix only, so an empty prefix counts every line, and "Image::draw" also
		// counts "Image::drawUV" and "Image::drawCorners" lines; add a trailing blank to match one
		// exact name.
		int n = 0;
		for (const std::string& c : calls)
		{
			if (c.compare(0, prefix.size(), prefix) == 0)
				++n;
		}
		return n;
	}

	/** Lines that start with prefix, in order. */
	std::vector<std::string> matching(const std::string& prefix) const
	{
		// Same prefix rule as count(), so matching("createTexture") returns the lines of both
		// createTexture overloads.
		std::vector<std::string> out;
		for (const std::string& c : calls)
		{
			if (c.compare(0, prefix.size(), prefix) == 0)
				out.push_back(c);
		}
		return out;
	}

	// Every line is followed by a newline, so an empty log gives an empty string and two calls
	// give "a\nb\n".
	std::string text() const
	{
		std::string s;
		for (const std::string& c : calls)
			s += c + "\n";
		return s;
	}
};

/** Builds one log line from a name and arguments separated by blanks. */
class Line
{
public:
	// The name comes first with no leading blank; each argument added later is written after a
	// single blank.
	explicit Line(const std::string& name) { m_s << name; }
	Line& operator<<(int v)
	{
		m_s << ' ' << v;
		return *this;
	}
	// Floats use the stream's default formatting (six significant digits), so 0.1234567f is logged
	// as 0.123457.
	Line& operator<<(float v)
	{
		m_s << ' ' << v;
		return *this;
	}
	Line& operator<<(double v)
	{
		m_s << ' ' << v;
		return *this;
	}
	// Written as true/false rather than 1/0, so tests can match on the words.
	Line& operator<<(bool v)
	{
		m_s << ' ' << (v ? "true" : "false");
		return *this;
	}
	Line& operator<<(const std::string& v)
	{
		m_s << ' ' << v;
		return *this;
	}
	// A null pointer logs "(null)" instead of being streamed, which would be undefined.
	Line& operator<<(const char* v)
	{
		m_s << ' ' << (v ? v : "(null)");
		return *this;
	}
	// Always eight hex digits: 0xff00ff00 logs " 0xff00ff00" and 255 logs " 0x000000ff"; the
	// 16-byte buffer holds the 11 characters plus the terminator.
	Line& hex(uint32_t v)
	{
		char b[16];
		std::snprintf(b, sizeof(b), " 0x%08x", v);
		m_s << b;
		return *this;
	}
	std::string str() const { return m_s.str(); }
	// The implicit conversion lets a Line expression be passed straight to CallLog::add or note,
	// which take std::string.
	operator std::string() const { return m_s.str(); }

private:
	std::ostringstream m_s;
};

class FakeTexture : public Texture
{
public:
	// The pixel buffer is sized by the format's memory use for the full surface and starts as
	// zeros.
	FakeTexture(CallLog* log, int width, int height, const SurfaceFormat& format, Context* owner = nullptr) :
		Texture(owner),
		m_log(log),
		m_width(width),
		m_height(height),
		m_format(format),
		m_pixels(size_t(format.getMemoryUsage64(width, height)), 0)
	{}

	// The call is always logged, but pixels are copied only for level 0, a non-null source, an
	// uncompressed own format and a rectangle fully inside the texture; anything else is logged
	// and ignored.
	void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) override
	{
		note(Line("Texture::blt") << m_name << x << y << pitch << level << width << height << format.toString());
		if (level == 0 && pixels && !m_format.compressed() && x >= 0 && y >= 0 && x + width <= m_width && y + height <= m_height)
		{
			// Row stride of the texture's own buffer, in bytes for one full row of m_width pixels.
			const int dstPitch = m_format.getMemoryUsage(m_width, 1);
			const int bpp = m_format.bitsPerPixel();
			for (int row = 0; row < height; ++row)
			{
				// Each source row is converted into the texture's format; for a 32-bit
				// 8-pixel-wide texture, x=2, y=1, the first row lands at 1*32 + 2*32/8 = byte 40.
				m_format.copyPixels(m_pixels.data() + size_t(y + row) * size_t(dstPitch) + size_t(x) * size_t(bpp) / 8,
					SurfaceFormat(), nullptr, format, static_cast<const uint8_t*>(pixels) + size_t(row) * size_t(pitch),
					SurfaceFormat(), nullptr, width);
			}
		}
	}
	// Zeros the whole level-0 buffer, matching the state right after construction.
	void clear() override
	{
		note("Texture::clear");
		std::fill(m_pixels.begin(), m_pixels.end(), 0);
	}
	Rect rect() const override { return Rect(m_width, m_height); }
	// Hands out the internal buffer itself, so writes through it change pixels() directly.
	void getData(void** data, int* pitch) const override
	{
		*data = const_cast<uint8_t*>(m_pixels.data());
		*pitch = m_format.getMemoryUsage(m_width, 1);
	}
	const std::string& getName() const override { return m_name; }
	void setName(const std::string& name) override { m_name = name; }
	int width() const override { return m_width; }
	int height() const override { return m_height; }
	SurfaceFormat format() const override { return m_format; }
	// Only logs the lock type as an integer; the pixel buffer is reachable with or without a lock.
	void lock(LockType type) override { note(Line("Texture::lock") << int(type)); }
	void unlock() override { note("Texture::unlock"); }

	/** The level-0 pixels, in format(). */
	const std::vector<uint8_t>& pixels() const { return m_pixels; }

protected:
	// Called when the owning context goes away; after this note() drops every line, because the
	// log was a member of that context.
	void contextDestroyed() noexcept override { m_log = nullptr; }

private:
	void note(const std::string& line)
	{
		if (m_log)
			m_log->add(line);
	}

	CallLog* m_log;
	int m_width;
	int m_height;
	SurfaceFormat m_format;
	std::string m_name;
	std::vector<uint8_t> m_pixels;
};

class FakeImage : public Image
{
public:
	// The texture shares this image's log and owner, so its blt and clear lines go to the same log
	// as the image's draw lines.
	FakeImage(CallLog* log, int width, int height, const SurfaceFormat& format, Context* owner = nullptr) :
		Image(owner),
		m_log(log),
		m_texture(new FakeTexture(log, width, height, format, owner))
	{}

	// The draw overloads only log; nothing is rendered into the texture.
	void draw(Context*, float x, float y, int srcX, int srcY, int srcW, int srcH, float w, float h) override
	{
		note(Line("Image::draw") << m_texture->getName() << x << y << srcX << srcY << srcW << srcH << w << h);
	}
	// With a null uv array only the name and rectangle are logged, without the eight coordinates.
	void draw(Context*, float x, float y, float w, float h, const math::float2* uv) override
	{
		Line line("Image::drawUV");
		line << m_texture->getName() << x << y << w << h;
		for (int i = 0; uv && i < 4; ++i)
			line << uv[i].x << uv[i].y;
		note(line.str());
	}
	// Only the first corner is logged, and corners is read without a null check, so callers must
	// pass four corners.
	void draw(Context*, const math::float3* corners, const math::float2*, Shader*) override
	{
		note(Line("Image::drawCorners") << m_texture->getName() << corners[0].x << corners[0].y);
	}
	void draw(Context*, const math::float3* corners, const math::float2*, const math::float4*, Shader*) override
	{
		note(Line("Image::drawCornersColours") << m_texture->getName() << corners[0].x << corners[0].y);
	}
	void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) override
	{
		m_texture->blt(x, y, pixels, pitch, level, width, height, format);
	}
	void clear() override { m_texture->clear(); }
	int width() const override { return m_texture->width(); }
	int height() const override { return m_texture->height(); }
	SurfaceFormat format() const override { return m_texture->format(); }
	void getData(void** data, int* pitch) const override { m_texture->getData(data, pitch); }
	Texture* getTexture() const override { return m_texture.get(); }

	FakeTexture* fakeTexture() const { return m_texture.get(); }

protected:
	void contextDestroyed() noexcept override { m_log = nullptr; }

private:
	CallLog* m_log;
	lang::Ptr<FakeTexture> m_texture;

	void note(const std::string& line)
	{
		if (m_log)
			m_log->add(line);
	}
};

class FakeShader : public Shader
{
public:
	FakeShader(CallLog* log, const std::string& name, int passes = 1, Context* owner = nullptr) :
		Shader(owner),
		m_log(log),
		m_name(name),
		m_passes(passes),
		m_sort(SORT_NONE)
	{}

	// The clone shares log, name, pass count and owner, but starts with empty parameter maps
	// because they are not passed on.
	lang::Ptr<Shader> clone() const override { return new FakeShader(m_log, m_name, m_passes, owner()); }
	void setTechnique(const char* name) override { note(Line("Shader::setTechnique") << m_name << name); }
	// Only "Default" is reported; setTechnique just logs and changes nothing, so any name is
	// accepted there.
	bool hasTechnique(const char* name) override { return std::string(name) == "Default"; }
	// The ParamType overloads go through toString, so their values are stored and logged under the
	// same string keys as the by-name calls.
	void setTexture(ParamType p, BaseTexture* t) override { setTexture(toString(p), t); }
	void setTexture(const char* name, BaseTexture* t) override
	{
		// Stores the raw pointer without taking a reference; the log shows the texture's name,
		// "texture" for a BaseTexture that is not a Texture, or "null".
		m_textures[name] = t;
		const Texture* tex = dynamic_cast<const Texture*>(t);
		note(Line("Shader::setTexture") << m_name << name << (t ? (tex ? tex->getName() : std::string("texture")) : std::string("null")));
	}
	void setMatrix(ParamType p, const math::float4x4& m) override { setMatrix(toString(p), m); }
	void setMatrix(const char* name, const math::float4x4& m) override
	{
		m_matrices[name] = m;
		note(Line("Shader::setMatrix") << m_name << name);
	}
	void setMatrixArray(ParamType p, math::float4x4**, int count) override { note(Line("Shader::setMatrixArray") << m_name << toString(p) << count); }
	void setVector(ParamType p, const math::float4& v) override { setVector(toString(p), v); }
	void setVector(const char* name, const math::float4& v) override
	{
		m_vectors[name] = v;
		note(Line("Shader::setVector") << m_name << name << v.x << v.y << v.z << v.w);
	}
	void setFloat(ParamType p, float v) override { setFloat(toString(p), v); }
	void setFloat(const char* name, float v) override
	{
		m_floats[name] = v;
		note(Line("Shader::setFloat") << m_name << name << v);
	}
	// The getters return null or zero values for names never set, rather than failing.
	BaseTexture* getTexture(const char* name) override
	{
		auto it = m_textures.find(name);
		return it == m_textures.end() ? nullptr : it->second;
	}
	math::float4x4 getMatrix(const char* name) override
	{
		auto it = m_matrices.find(name);
		return it == m_matrices.end() ? math::float4x4(0.0f) : it->second;
	}
	math::float4 getVector(const char* name) override
	{
		auto it = m_vectors.find(name);
		return it == m_vectors.end() ? math::float4(0, 0, 0, 0) : it->second;
	}
	float getFloat(const char* name) override
	{
		auto it = m_floats.find(name);
		return it == m_floats.end() ? 0.0f : it->second;
	}
	// The returned pass count is what callers loop over with beginPass/endPass, so setShaderPasses
	// controls how many pass lines a draw produces.
	int begin() override
	{
		note(Line("Shader::begin") << m_name);
		return m_passes;
	}
	void beginPass(int pass) override { note(Line("Shader::beginPass") << m_name << pass); }
	void endPass() override { note(Line("Shader::endPass") << m_name); }
	void end() override { note(Line("Shader::end") << m_name); }
	void setName(const std::string& name) override { m_name = name; }
	void setSort(SortType sort) override { m_sort = sort; }
	int priority() const override { return 0; }
	SortType sort() const override { return m_sort; }
	bool enabled() const override { return true; }
	const std::string& name() const override { return m_name; }

protected:
	void contextDestroyed() noexcept override { m_log = nullptr; }

private:
	CallLog* m_log;
	std::string m_name;
	int m_passes;
	SortType m_sort;
	std::map<std::string, BaseTexture*> m_textures;
	std::map<std::string, math::float4x4> m_matrices;
	std::map<std::string, math::float4> m_vectors;
	std::map<std::string, float> m_floats;

	void note(const std::string& line)
	{
		if (m_log)
			m_log->add(line);
	}
};

class FakePrimitive : public DIPrimitive
{
public:
	// setFormat runs in the constructor, so the vertex and index storage of the given sizes exists
	// before any caller locks the primitive.
	FakePrimitive(CallLog* log, PrimType type, const VertexFormat& format, int vertices, int indices, Context* owner = nullptr) :
		DIPrimitive(owner),
		m_log(log),
		m_type(type)
	{
		setFormat(format, vertices, indices);
	}

	// Holds a reference to the shader, so it stays alive while set even if the caller drops its
	// own.
	void setShader(Shader* shader) override { m_shader = shader; }
	void render() override
	{
		// Logs the type as an integer, the vertex and index ranges and the shader name, or "(no
		// shader)" when none was set.
		note(Line("Primitive::render") << int(m_type) << vertexRangeBegin() << vertexRangeEnd()
									   << indexRangeBegin() << indexRangeEnd() << (m_shader ? m_shader->name() : std::string("(no shader)")));
	}
	PrimType type() const override { return m_type; }
	Shader* shader() const override { return m_shader.get(); }
	void lock(LockType type) override { note(Line("Primitive::lock") << int(type)); }
	void unlock() override { note("Primitive::unlock"); }

protected:
	void contextDestroyed() noexcept override { m_log = nullptr; }

private:
	CallLog* m_log;
	PrimType m_type;
	lang::Ptr<Shader> m_shader;

	void note(const std::string& line)
	{
		if (m_log)
			m_log->add(line);
	}
};

/**
 * The recording context. Size 1024 x 768 and platform PLATFORM_GLES2 unless
 * told otherwise.
 */
class FakeContext : public Context
{
public:
	// The viewport starts as the full width x height and the orientation as portrait.
	explicit FakeContext(int width = 1024, int height = 768, PlatformType platform = PLATFORM_GLES2) :
		m_width(width),
		m_height(height),
		m_platform(platform),
		m_orientation(ORIENTATION_PORTRAIT),
		m_viewport(width, height),
		m_time(0),
		m_customTMEnabled(false),
		m_projection(1.0f),
		m_customTM(1.0f),
		m_fovScaleBias(1, 0),
		m_passes(1)
	{}

	// The batcher is reset first so it lets go of the primitives and shaders it holds, then the
	// dynamic list is cleared, and releaseDependents detaches what remains; all of this runs
	// before the log member itself is destroyed, since members go after the destructor body.
	~FakeContext() override
	{
		if (renderBatcher())
			renderBatcher()->reset();
		m_dynamic.clear();
		releaseDependents();
	}

	/** Every call made so far. */
	CallLog log;

	/** Passes of the shaders created from now on. */
	void setShaderPasses(int passes) { m_passes = passes; }

	/** The dynamic primitives handed out, oldest first. */
	const std::vector<lang::Ptr<FakePrimitive>>& dynamicPrimitives() const { return m_dynamic; }

	// The pass count is read now, so setShaderPasses affects only shaders created after it.
	lang::Ptr<Shader> createShader(const std::string& name, int flags) override
	{
		log.add(Line("createShader") << name << flags);
		return new FakeShader(&log, name, m_passes, this);
	}
	// Gives a 1x1 A8R8G8B8 placeholder named after the file and, unlike the sized overload, leaves
	// stats unchanged.
	lang::Ptr<Texture> createTexture(const std::string& name) override
	{
		log.add(Line("createTexture") << name);
		lang::Ptr<Texture> t = new FakeTexture(&log, 1, 1, SurfaceFormat::A8R8G8B8, this);
		t->setName(name);
		return t;
	}
	lang::Ptr<Texture> createTexture(int width, int height, int mips, const SurfaceFormat& format, int usage) override
	{
		log.add(Line("createTexture") << width << height << mips << format.toString() << usage);
		stats.textures += 1;
		stats.textureBytes += format.getMemoryUsage(width, height);
		return new FakeTexture(&log, width, height, format, this);
	}
	// The request is logged before the exception, so tests see the attempt in the log.
	lang::Ptr<Texture> createCubeTexture(const std::string& name) override
	{
		log.add(Line("createCubeTexture") << name);
		throw GraphicsException(lang::Format("Cube textures not supported"));
	}
	/** Decodes the first level with img::ImageReader into an image of the file's own format (A8R8G8B8 for palettes and compressed files). */
	lang::Ptr<Image> createImage(io::InputStream& in, const std::string& name) override
	{
		log.add(Line("createImage") << name);
		// The reader is given a new object built from in through InputStream's copy constructor,
		// not in itself.
		struct Borrowed : io::InputStream
		{
			explicit Borrowed(io::InputStream& s) :
				io::InputStream(s)
			{}
		};
		lang::Ptr<img::ImageReader> reader = new img::ImageReader(new Borrowed(in), io::guessFileFormat(name));
		SurfaceFormat format = reader->format();
		// Palette and compressed formats cannot be stored as plain pixels here, so they are
		// decoded to A8R8G8B8.
		if (format.palettized() || format.compressed())
			format = SurfaceFormat::A8R8G8B8;
		const int w = reader->surfaceWidth();
		const int h = reader->surfaceHeight();
		std::vector<uint8_t> pixels(size_t(format.getMemoryUsage64(w, h)));
		const int pitch = format.getMemoryUsage(w, 1);
		reader->readSurface(pixels.data(), pitch, w, h, format, nullptr, SurfaceFormat());
		// This goes through the sized overload, so one stream load logs "createImage name", then
		// "createImage w h mips format usage", then a Texture::blt line, and counts in
		// stats.images.
		lang::Ptr<Image> image = createImage(w, h, reader->mipLevels() - 1, format, USAGE_FROMSTREAM);
		// The sized createImage below always returns a FakeImage, which this cast relies on.
		static_cast<FakeImage*>(image.get())->fakeTexture()->setName(name);
		image->blt(0, 0, pixels.data(), pitch, 0, w, h, format);
		return image;
	}
	lang::Ptr<Image> createImage(int width, int height, int mips, const SurfaceFormat& format, UsageFlags usage) override
	{
		log.add(Line("createImage") << width << height << mips << format.toString() << int(usage));
		stats.images += 1;
		stats.imageBytes += format.getMemoryUsage(width, height);
		return new FakeImage(&log, width, height, format, this);
	}
	lang::Ptr<Primitive> createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices, UsageFlags usage) override
	{
		log.add(Line("createPrimitive") << int(type) << format.vertexSize() << vertices << indices << int(usage));
		return new FakePrimitive(&log, type, format, vertices, indices, this);
	}
	// A new primitive is made on every call and kept in m_dynamic, so tests can read the vertices
	// of each batch after it was drawn.
	lang::Ptr<Primitive> getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices) override
	{
		log.add(Line("getDynamicPrimitive") << int(type) << format.vertexSize() << vertices << indices);
		lang::Ptr<FakePrimitive> p = new FakePrimitive(&log, type, format, vertices, indices, this);
		m_dynamic.push_back(p);
		return p;
	}

	void begin2D() override { log.add("begin2D"); }
	void end2D() override { log.add("end2D"); }
	// The point-array overload is logged as "drawLines2D" with the count and width only, not the
	// points.
	void drawLine2D(uint32_t c, int x0, int y0, int x1, int y1, int w) override { log.add(Line("drawLine2D").hex(c) << x0 << y0 << x1 << y1 << w); }
	void drawLine2D(uint32_t c, int*, int count, int w) override { log.add(Line("drawLines2D").hex(c) << count << w); }
	void drawCircle2D(uint32_t c, int x, int y, int r, int w) override { log.add(Line("drawCircle2D").hex(c) << x << y << r << w); }
	void fillTriangle2D(uint32_t c, int x0, int y0, int x1, int y1, int x2, int y2) override { log.add(Line("fillTriangle2D").hex(c) << x0 << y0 << x1 << y1 << x2 << y2); }
	void fillRect2D(uint32_t c, int x, int y, int w, int h) override { log.add(Line("fillRect2D").hex(c) << x << y << w << h); }
	void fillCircle2D(uint32_t c, int x, int y, int r) override { log.add(Line("fillCircle2D").hex(c) << x << y << r); }
	void texturizeTriangle2D(Image*, const math::float4&, int, int, int, int, int, int) override { log.add("texturizeTriangle2D"); }
	void texturizeRect2D(Image*, const math::float4&, int x, int y, int w, int h) override { log.add(Line("texturizeRect2D") << x << y << w << h); }
	void texturizeCircle2D(Image*, const math::float4&, int, int, int) override { log.add("texturizeCircle2D"); }
	// Returns a mutable reference without logging; only setRenderState2D adds a line.
	RenderState2D& getRenderState2D() override { return m_state; }

	Rect viewport() const override { return m_viewport; }
	SurfaceFormat surfaceFormat() const override { return SurfaceFormat::A8B8G8R8; }
	int width() const override { return m_width; }
	int height() const override { return m_height; }
	float time() const override { return m_time; }
	const math::float3x4& customModelTransform() const override { return m_customTM; }
	bool customModelTransformEnabled() const override { return m_customTMEnabled; }
	const math::float4x4& projectionTransform() const override { return m_projection; }
	math::float2 getFovScaleBias() const override { return m_fovScaleBias; }
	PlatformType platform() const override { return m_platform; }
	OrientationType orientation() const override { return m_orientation; }
	bool ready() const override { return true; }
	const std::string& shaderPath() const override { return m_shaderPath; }

	void setRenderState2D(const RenderState2D& s) override
	{
		log.add("setRenderState2D");
		m_state = s;
	}
	// Flushing first puts draws batched under the old viewport into the log before the
	// "setViewport" line.
	void setViewport(const Rect& r) override
	{
		flush();
		log.add(Line("setViewport") << r.left << r.top << r.right << r.bottom);
		m_viewport = r;
	}
	// Logged after a flush but not stored; viewport() is unaffected.
	void setClipRect(const Rect& r) override
	{
		flush();
		log.add(Line("setClipRect") << r.left << r.top << r.right << r.bottom);
	}
	void setRenderTarget(Texture* t) override
	{
		flush();
		log.add(Line("setRenderTarget") << (t ? t->getName() : std::string("null")));
	}
	void setWireframeEnabled(bool e) override { log.add(Line("setWireframeEnabled") << e); }
	void setOrientation(OrientationType o) override
	{
		log.add(Line("setOrientation") << int(o));
		m_orientation = o;
	}
	// These three setters only store their values and add nothing to the log.
	void setFovScaleBias(const math::float2& v) override { m_fovScaleBias = v; }
	void setCustomModelTransform(const math::float3x4& tm) override { m_customTM = tm; }
	void setCustomModelTransformEnabled(bool e) override { m_customTMEnabled = e; }
	// Only logged; projectionTransform() keeps its previous value.
	void setPerspectiveProjection(float fov, float front, float back, float aspect) override { log.add(Line("setPerspectiveProjection") << fov << front << back << aspect); }
	void setOrthographicProjection() override
	{
		log.add("setOrthographicProjection");
		// Resets the projection to the value the constructor gives it.
		m_projection = math::float4x4(1.0f);
	}
	void setProjection(const math::float4x4& p) override
	{
		log.add("setProjection");
		m_projection = p;
	}
	void setTime(float t) override { m_time = t; }
	void setShaderPath(const std::string& path) override
	{
		log.add(Line("setShaderPath") << path);
		m_shaderPath = path;
	}
	// Changes width and height only; the viewport stays as it was.
	void reset(int width, int height) override
	{
		log.add(Line("reset") << width << height);
		m_width = width;
		m_height = height;
	}
	void beginScene() override { log.add("beginScene"); }
	void endScene() override { log.add("endScene"); }
	void reloadShaders() override { log.add("reloadShaders"); }
	// Flushing before the "present" line keeps every batched draw of the frame ahead of it in the
	// log.
	void present() override
	{
		flush();
		log.add("present");
	}
	void clear(uint32_t c, bool colour, bool depth, bool stencil) override { log.add(Line("clear").hex(c) << colour << depth << stencil); }
	// Unlike the stream overload, this one does not flush the batcher first.
	void capture(const std::string& fileName) override { log.add(Line("capture") << fileName); }
	void capture(io::OutputStream& out, io::FileFormat format) override
	{
		flush();
		log.add(Line("captureStream") << out.toString() << io::toString(format));
	}
	lang::Ptr<Image> capture(Image* target) override
	{
		log.add("captureImage");
		// A given target is returned as is; otherwise a new image of the context's size is made,
		// which also logs "createImage" and counts in stats.
		return target ? lang::Ptr<Image>(target) : createImage(m_width, m_height, 0, SurfaceFormat::A8B8G8R8, USAGE_STATIC);
	}
	void flipWindingOrder() override
	{
		flush();
		log.add("flipWindingOrder");
	}
	// With no batcher there is nothing pending, so the calls that flush first just log.
	void flush() override
	{
		if (renderBatcher())
			renderBatcher()->flush();
	}

private:
	int m_width;
	int m_height;
	PlatformType m_platform;
	OrientationType m_orientation;
	Rect m_viewport;
	float m_time;
	bool m_customTMEnabled;
	math::float4x4 m_projection;
	math::float3x4 m_customTM;
	math::float2 m_fovScaleBias;
	int m_passes;
	std::string m_shaderPath;
	RenderState2D m_state;
	// Holds every dynamic primitive until destruction, so they outlive the batches that used them.
	std::vector<lang::Ptr<FakePrimitive>> m_dynamic;
};

} // test
} // gr

#endif // TESTS_COMMON_FAKECONTEXT_H
