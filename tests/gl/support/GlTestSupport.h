#ifndef TESTS_GL_SUPPORT_GLTESTSUPPORT_H
#define TESTS_GL_SUPPORT_GLTESTSUPPORT_H

// Helpers of the GL back-end tests: headless GL contexts through SDL's
// offscreen driver, a recorder of the GL calls made through a build's
// function table, pixel read-back and a check of the state mirror against
// what GL reports.

#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace gltest
{

/** A current GL context of one build (1 or 2) on a small offscreen window; a fresh context per session. */
class Session
{
public:
	enum
	{
		WIDTH = 64,
		HEIGHT = 64
	};

	explicit Session(int es);
	~Session();

	Session(const Session&) = delete;
	Session& operator=(const Session&) = delete;

	/** Empty when the session started, else why it did not. */
	const std::string& error() const { return m_error; }

	/** The SDL proc-address look-up, for GL_createContext. */
	static void* getProcAddress(const char* name);

	/** Bundle root "/" so tests name files by absolute paths. */
	static void useRootAsBundle();

	/** Folder of this process's scratch files (made on first use, removed at exit). */
	static const std::string& scratchDir();

	/** Writes a text file into the scratch folder; returns its absolute path. */
	static std::string writeFile(const std::string& relativePath, const std::string& text);

	/** The project's shader folder (data/shaders). */
	static std::string shaderDir();

private:
	void* m_context;
	int m_es;
	std::string m_error;
};

/** The GL calls made through one build's table while it lives, as "Name(arg,arg...)". */
class Recorder
{
public:
	explicit Recorder(int es);
	~Recorder();

	Recorder(const Recorder&) = delete;
	Recorder& operator=(const Recorder&) = delete;

	void clear();
	/** Every call, in order. */
	std::vector<std::string> calls() const;
	/** The calls of one function ("Viewport(10,698,100,50)"). */
	std::vector<std::string> calls(const std::string& name) const;
	int count(const std::string& name) const;
	/** Total calls. */
	int total() const;

	/** Appends a call; used by the table's wrappers. */
	static void note(const std::string& call);

private:
	int m_es;
};

/** RGBA of the pixel at (x, y) counted from the top-left corner of a height-pixel-tall frame. */
struct Pixel
{
	int r, g, b, a;
};
Pixel readPixel(int es, int x, int y, int height = Session::HEIGHT);

/** The whole frame, RGBA rows from the bottom (as GL gives them). */
std::vector<uint8_t> readFrame(int es, int width = Session::WIDTH, int height = Session::HEIGHT);

/** Adds a failure for every mirrored field that GL reports otherwise, and for a GL error. */
void expectMirrorMatchesGL(int es, const char* where);

/** glGetError through the table of the build. */
unsigned glError(int es);

/** Writes an RGBA PNG (bytes R, G, B, A per pixel, rows top to bottom) into the scratch folder. */
std::string writePNG(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba);

/** Runs this test program again with one extra environment variable and a test filter; returns its exit status. */
int runSelf(const std::string& filter, const std::string& envName, const std::string& envValue, std::string* output);

} // gltest

#endif
