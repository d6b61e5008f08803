/*
 * Backs the GL tests with four parts. A Session opens one hidden SDL window per ES version, makes
 * a new ES context current on it and loads the back-end's function table from that context. A
 * Recorder swaps each entry of that table for a wrapper that logs the call as text in one
 * process-wide log. Other helpers read pixels, compare the back-end's mirrored GL state with what
 * GL reports, write scratch files and rerun the test binary in a child process. A Recorder wraps
 * whatever the table holds at the time, so it belongs after the Session has loaded it.
 */
#include "GlTestSupport.h"

#include <img/ImageWriter.h>
#include <io/FileOutputStream.h>
#include <io/detail/detail.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

// Fixed-function names missing from the OpenGL ES 2.0 headers.
#define ES1_MAX_TEXTURE_UNITS 0x84E2
#define ES1_CLIENT_ACTIVE_TEXTURE 0x84E1
#define ES1_MATRIX_MODE 0x0BA0
#define ES1_MODELVIEW_MATRIX 0x0BA6
#define ES1_PROJECTION_MATRIX 0x0BA7
#define ES1_TEXTURE_MATRIX 0x0BA8
#define ES1_VERTEX_ARRAY 0x8074
#define ES1_NORMAL_ARRAY 0x8075
#define ES1_COLOR_ARRAY 0x8076
#define ES1_TEXTURE_COORD_ARRAY 0x8078
#define ES1_BLEND_SRC 0x0BE1
#define ES1_BLEND_DST 0x0BE0
#define ES1_COLOR_MATERIAL 0x0B57
#define ES1_LIGHTING 0x0B50
#define ES1_NORMALIZE 0x0BA1

namespace gltest
{

namespace
{

// One log serves both builds and is built on first use. A Recorder clears it when made and when
// destroyed, and each wrapper appends one formatted line.
std::vector<std::string>& callLog()
{
	static std::vector<std::string> log;
	return log;
}

// %g drops trailing zeros, so 1.0f prints as 1 and 0.5f as 0.5, and expected call strings are
// written that way.
std::string formatArg(float v)
{
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%g", double(v));
	return buf;
}
std::string formatArg(int v)
{
	return std::to_string(v);
}
std::string formatArg(unsigned v)
{
	return std::to_string(v);
}
// Widened to int so a GLboolean or byte argument prints as a number, not as a character.
std::string formatArg(unsigned char v)
{
	return std::to_string(int(v));
}
std::string formatArg(std::ptrdiff_t v)
{
	return std::to_string(v);
}
// Pointers print only as ptr or null, so expected call strings never depend on addresses.
template<class T>
std::string formatArg(T* p)
{
	return p ? "ptr" : "null";
}

// The leading empty string keeps the array non-empty for calls without arguments, which C++
// requires, and the loop starts past it. A two-argument call gives name(a,b); a call with no
// arguments gives name().
template<class Tuple, size_t... I>
std::string formatCall(const char* name, const Tuple& t, std::index_sequence<I...>)
{
	std::string s = name;
	s += "(";
	const std::string parts[] = {std::string(), formatArg(std::get<I>(t))...};
	for (size_t i = 1; i < sizeof(parts) / sizeof(parts[0]); ++i)
	{
		if (i > 1)
			s += ",";
		s += parts[i];
	}
	s += ")";
	return s;
}

// index_sequence_for yields one index per argument type, so formatCall sees every tuple element in
// order.
template<class... A>
void noteCall(const char* name, const std::tuple<A...>& t)
{
	Recorder::note(formatCall(name, t, std::index_sequence_for<A...>()));
}

namespace rec1
{
// The table as it was before install: every wrapper forwards to it and uninstall puts it back.
gr::gles1::GL_Functions original;
// For each GL entry, defines a function with the same name and signature that logs the call from
// its argument tuple and then forwards to the saved entry, passing the result through.
#define GLTEST_WRAP(ret, name, params, args) \
	ret name params \
	{ \
		noteCall(#name, std::make_tuple args); \
		return original.name args; \
	}
GR_GL_FUNCTIONS_COMMON(GLTEST_WRAP)
GR_GL_FUNCTIONS_ES1(GLTEST_WRAP)
GR_GL_FUNCTIONS_ES1_OPTIONAL(GLTEST_WRAP)
#undef GLTEST_WRAP

void install()
{
	// The copy must come before the entries are replaced, since the wrappers call through
	// original. For the same reason only one Recorder may be live at a time.
	original = gr::gles1::gl;
// An entry the loader left null stays null, so back-end code that tests for an optional function
// still finds it absent rather than getting a wrapper.
#define GLTEST_SET(ret, name, params, args) gr::gles1::gl.name = original.name ? name : nullptr;
	GR_GL_FUNCTIONS_COMMON(GLTEST_SET)
	GR_GL_FUNCTIONS_ES1(GLTEST_SET)
	GR_GL_FUNCTIONS_ES1_OPTIONAL(GLTEST_SET)
#undef GLTEST_SET
}

void uninstall()
{
	gr::gles1::gl = original;
}
} // rec1

namespace rec2
{
// Does the same as rec1 for the ES 2 table, which has no optional entry list.
gr::gles2::GL_Functions original;
#define GLTEST_WRAP(ret, name, params, args) \
	ret name params \
	{ \
		noteCall(#name, std::make_tuple args); \
		return original.name args; \
	}
GR_GL_FUNCTIONS_COMMON(GLTEST_WRAP)
GR_GL_FUNCTIONS_ES2(GLTEST_WRAP)
#undef GLTEST_WRAP

void install()
{
	original = gr::gles2::gl;
#define GLTEST_SET(ret, name, params, args) gr::gles2::gl.name = original.name ? name : nullptr;
	GR_GL_FUNCTIONS_COMMON(GLTEST_SET)
	GR_GL_FUNCTIONS_ES2(GLTEST_SET)
#undef GLTEST_SET
}

void uninstall()
{
	gr::gles2::gl = original;
}
} // rec2

// The window slots are indexed by ES version (1 or 2), and slot 0 is not used. Windows live for
// the whole process and are reused by later Sessions, while each Session makes its own context.
struct Windows
{
	SDL_Window* window[3] = {nullptr, nullptr, nullptr};
	bool initialised = false;
	std::string error;

	// Runs at process exit. Windows are destroyed first, then SDL_Quit runs, but only if SDL_Init
	// succeeded.
	~Windows()
	{
		for (SDL_Window*& w : window)
		{
			if (w)
				SDL_DestroyWindow(w);
			w = nullptr;
		}
		if (initialised)
			SDL_Quit();
	}
};

Windows& windows()
{
	static Windows w;
	return w;
}

// Must run before SDL_CreateWindow and SDL_GL_CreateContext, which read these attributes. es 1
// asks for ES 1.1 and es 2 for ES 2.0, each with 8-bit RGBA colour and a 16-bit depth buffer.
void setAttributes(int es)
{
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, es);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es == 1 ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
}

// mkdtemp creates the folder with a unique suffix in place of the X's. If it fails, path stays
// empty and nothing is removed at exit.
struct ScratchDir
{
	std::string path;

	ScratchDir()
	{
		char tmpl[] = "/tmp/flindor-gl-XXXXXX";
		if (mkdtemp(tmpl))
			path = tmpl;
	}
	~ScratchDir()
	{
		if (!path.empty())
		{
			// Removes the folder along with every file the tests wrote under it. The path is
			// single-quoted for the shell.
			const std::string cmd = "rm -rf '" + path + "'";
			if (std::system(cmd.c_str()) != 0)
				std::fprintf(stderr, "could not remove %s\n", path.c_str());
		}
	}
};

} // namespace

// --- Session -------------------------------------------------------------------

Session::Session(int es) :
	m_context(nullptr),
	m_es(es)
{
	// A true OpenGL ES 2.0 (Mesa otherwise gives 3.2); read once per process, before the first ES 2 context.
	setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
	if (!getenv("SDL_VIDEODRIVER"))
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
	// Asks Mesa for software rendering. Overwrite 0 lets a value already set in the environment
	// win.
	setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
	// Small frames need no rasterizer thread per core; fewer threads start faster side by side under ctest -j.
	setenv("LP_NUM_THREADS", "2", 0);

	Windows& w = windows();
	// SDL is initialised once per process. On failure the message goes to m_error, which
	// GlTest::SetUp reports, and the constructor returns without a context.
	if (!w.initialised)
	{
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
		{
			m_error = std::string("SDL_Init: ") + SDL_GetError();
			return;
		}
		w.initialised = true;
	}
	setAttributes(es);
	// The window for this version is made only once and reused by later Sessions.
	if (!w.window[es])
	{
		w.window[es] = SDL_CreateWindow("gltest", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		if (!w.window[es])
		{
			m_error = std::string("SDL_CreateWindow: ") + SDL_GetError();
			return;
		}
	}
	m_context = SDL_GL_CreateContext(w.window[es]);
	if (!m_context)
	{
		m_error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
		return;
	}
	// The table is loaded after the context is current, so its entries are resolved for this
	// context.
	SDL_GL_MakeCurrent(w.window[es], m_context);
	if (es == 1)
		gr::gles1::gl.load(getProcAddress);
	else
		gr::gles2::gl.load(getProcAddress);
}

Session::~Session()
{
	if (m_context)
	{
		// The context is released before deletion; the window stays for the next Session.
		SDL_GL_MakeCurrent(windows().window[m_es], nullptr);
		SDL_GL_DeleteContext(m_context);
	}
}

void* Session::getProcAddress(const char* name)
{
	return SDL_GL_GetProcAddress(name);
}

void Session::useRootAsBundle()
{
	io::detail::setBundlePath("/");
}

// Made on first call and removed at process exit. Every file the tests write goes under it.
const std::string& Session::scratchDir()
{
	static ScratchDir dir;
	return dir.path;
}

std::string Session::writeFile(const std::string& relativePath, const std::string& text)
{
	const std::string path = scratchDir() + "/" + relativePath;
	// Creates each parent folder in turn; the search starts at index 1 so the leading slash is
	// skipped. With scratch /tmp/x and lint/a.vert, it makes /tmp, /tmp/x and /tmp/x/lint. mkdir
	// failing on a folder that already exists is ignored.
	for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
		mkdir(path.substr(0, slash).c_str(), 0755);
	// Binary mode keeps bytes exactly as given, as the TGA and PVR tests need.
	std::ofstream out(path, std::ios::binary);
	out << text;
	return path;
}

std::string Session::shaderDir()
{
	return std::string(FLINDOR_SOURCE_DIR) + "/data/shaders";
}

// --- Recorder ------------------------------------------------------------------

Recorder::Recorder(int es) :
	m_es(es)
{
	// Clears the log before installing, so calls() returns only what happened while this Recorder
	// lives.
	callLog().clear();
	if (es == 1)
		rec1::install();
	else
		rec2::install();
}

Recorder::~Recorder()
{
	if (m_es == 1)
		rec1::uninstall();
	else
		rec2::uninstall();
	// Cleared again so no later reader sees this Recorder's lines.
	callLog().clear();
}

void Recorder::clear()
{
	callLog().clear();
}

std::vector<std::string> Recorder::calls() const
{
	return callLog();
}

std::vector<std::string> Recorder::calls(const std::string& name) const
{
	std::vector<std::string> out;
	for (const std::string& c : callLog())
	{
		// The name must be followed by '(' at the start of the line, so a name is never matched by
		// a longer call name that begins with it.
		if (c.compare(0, name.size() + 1, name + "(") == 0)
			out.push_back(c);
	}
	return out;
}

int Recorder::count(const std::string& name) const
{
	return int(calls(name).size());
}

int Recorder::total() const
{
	return int(callLog().size());
}

void Recorder::note(const std::string& call)
{
	callLog().push_back(call);
}

// --- pixels and GL queries ---------------------------------------------------

namespace
{

// Returns RGBA bytes bottom row first, as GL stores them. Pack alignment 1 keeps rows tightly
// packed for any width.
void readPixels(int es, int x, int y, int w, int h, void* out)
{
	if (es == 1)
	{
		gr::gles1::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
		gr::gles1::gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
	}
	else
	{
		gr::gles2::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
		gr::gles2::gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
	}
}

template<class F>
struct Queries
{
	F& f;
	int integer(unsigned pname) const
	{
		// Four slots because some names return several values; only the first is returned.
		int v[4] = {0, 0, 0, 0};
		f.GetIntegerv(pname, v);
		return v[0];
	}
	void integers(unsigned pname, int* v) const { f.GetIntegerv(pname, v); }
	bool enabled(unsigned cap) const { return f.IsEnabled(cap) != 0; }
};

template<class State, class F>
void checkCommon(const State& s, F& f, int es, const char* where)
{
	Queries<F> q{f};
	int v[4] = {0, 0, 0, 0};
	// The viewport is compared only when the mirror holds something other than this far-out
	// rectangle. GL's x, y, width, height are turned into corners: (0, 16, 64, 32) becomes Rect(0,
	// 16, 64, 48).
	if (s.viewport != gr::Rect(-10000, -10000, 10000, 10000))
	{
		q.integers(GL_VIEWPORT, v);
		EXPECT_EQ(s.viewport, gr::Rect(v[0], v[1], v[0] + v[2], v[1] + v[3])) << where << ": viewport";
	}
	if (s.scissor != gr::Rect(-10000, -10000, 10000, 10000))
	{
		q.integers(GL_SCISSOR_BOX, v);
		EXPECT_EQ(s.scissor, gr::Rect(v[0], v[1], v[0] + v[2], v[1] + v[3])) << where << ": scissor";
	}
	float c[4] = {0, 0, 0, 0};
	f.GetFloatv(GL_COLOR_CLEAR_VALUE, c);
	for (int i = 0; i < 4; ++i)
		EXPECT_FLOAT_EQ(s.clearColor[i], c[i]) << where << ": clear colour " << i;
	unsigned char mask = 0;
	f.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
	EXPECT_EQ(s.depthMask, mask != 0) << where << ": depth mask";
	EXPECT_EQ(int(s.depthFunc), q.integer(GL_DEPTH_FUNC)) << where << ": depth func";
	EXPECT_EQ(int(s.cullFace), q.integer(GL_CULL_FACE_MODE)) << where << ": cull face";
	EXPECT_EQ(int(s.frontFace), q.integer(GL_FRONT_FACE)) << where << ": front face";
	// ES 1 has a single blend source and destination query; ES 2 reports the RGB part separately.
	EXPECT_EQ(int(s.blendSrc), q.integer(es == 1 ? ES1_BLEND_SRC : GL_BLEND_SRC_RGB)) << where << ": blend src";
	EXPECT_EQ(int(s.blendDst), q.integer(es == 1 ? ES1_BLEND_DST : GL_BLEND_DST_RGB)) << where << ": blend dst";
	EXPECT_FLOAT_EQ(s.lineWidth, [&] {float w = 0; f.GetFloatv(GL_LINE_WIDTH, &w); return w; }()) << where << ": line width";
	EXPECT_EQ(int(s.arrayBuffer), q.integer(GL_ARRAY_BUFFER_BINDING)) << where << ": array buffer";
	EXPECT_EQ(int(s.elementArrayBuffer), q.integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)) << where << ": element buffer";
	// at() throws if the mirror has no entry for one of these capabilities.
	for (unsigned cap : {unsigned(GL_CULL_FACE), unsigned(GL_DEPTH_TEST), unsigned(GL_BLEND), unsigned(GL_SCISSOR_TEST)})
		EXPECT_EQ(s.capabilities.at(cap), q.enabled(cap)) << where << ": capability 0x" << std::hex << cap;
	EXPECT_EQ(int(s.activeTexture), q.integer(GL_ACTIVE_TEXTURE)) << where << ": active texture";

	// At most eight units are checked. Each check changes the active unit, so the mirror's active
	// unit is restored afterwards; otherwise later comparisons and draws would see the wrong unit.
	int units = q.integer(es == 1 ? ES1_MAX_TEXTURE_UNITS : GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
	units = std::min(units, 8);
	for (int u = 0; u < units; ++u)
	{
		f.ActiveTexture(GL_TEXTURE0 + u);
		EXPECT_EQ(int(s.boundTexture[u]), q.integer(GL_TEXTURE_BINDING_2D)) << where << ": texture of unit " << u;
	}
	f.ActiveTexture(s.activeTexture);
}

} // namespace

// Flips y from top-left to GL's bottom-left origin. With height 8, y = 3 reads GL row 4.
Pixel readPixel(int es, int x, int y, int height)
{
	uint8_t p[4] = {0, 0, 0, 0};
	readPixels(es, x, height - 1 - y, 1, 1, p);
	return Pixel{p[0], p[1], p[2], p[3]};
}

// Rows are not flipped: the first row in the result is the bottom row of the frame.
std::vector<uint8_t> readFrame(int es, int width, int height)
{
	std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4, 0);
	readPixels(es, 0, 0, width, height, frame.data());
	return frame;
}

// Returns one pending error code from the given build's table and clears it; 0 means none.
unsigned glError(int es)
{
	return es == 1 ? gr::gles1::gl.GetError() : gr::gles2::gl.GetError();
}

void expectMirrorMatchesGL(int es, const char* where)
{
	if (es == 1)
	{
		const gr::gles1::GL_State& s = gr::gles1::GL_State::sm_current;
		gr::gles1::GL_Functions& f = gr::gles1::gl;
		checkCommon(s, f, 1, where);
		Queries<gr::gles1::GL_Functions> q{f};
		EXPECT_EQ(int(s.matrixMode), q.integer(ES1_MATRIX_MODE)) << where << ": matrix mode";
		EXPECT_EQ(int(s.clientActiveTexture), q.integer(ES1_CLIENT_ACTIVE_TEXTURE)) << where << ": client active texture";
		for (unsigned cap : {unsigned(ES1_COLOR_MATERIAL), unsigned(ES1_LIGHTING), unsigned(ES1_NORMALIZE)})
			EXPECT_EQ(s.capabilities.at(cap), q.enabled(cap)) << where << ": capability 0x" << std::hex << cap;
		EXPECT_EQ(s.vertexArray, q.enabled(ES1_VERTEX_ARRAY)) << where << ": vertex array";
		EXPECT_EQ(s.normalArray, q.enabled(ES1_NORMAL_ARRAY)) << where << ": normal array";
		EXPECT_EQ(s.colorArray, q.enabled(ES1_COLOR_ARRAY)) << where << ": colour array";

		// GL returns matrices column-major, so the mirror's element at r * 4 + c is compared with
		// GL's c * 4 + r.
		auto checkMatrix = [&](unsigned pname, const float* mirror, const std::string& what) {
			float m[16];
			f.GetFloatv(pname, m);
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
					EXPECT_FLOAT_EQ(mirror[r * 4 + c], m[c * 4 + r]) << where << ": " << what << " (" << r << "," << c << ")";
		};
		checkMatrix(ES1_MODELVIEW_MATRIX, s.matrices[gr::gles1::GL_State::MATRIX_MODELVIEW], "modelview");
		checkMatrix(ES1_PROJECTION_MATRIX, s.matrices[gr::gles1::GL_State::MATRIX_PROJECTION], "projection");

		int units = std::min(q.integer(ES1_MAX_TEXTURE_UNITS), 8);
		// The mirror keys texturing of unit u as GL_TEXTURE_2D + u. The texture coordinate array
		// is queried after switching the client unit as well.
		for (int u = 0; u < units; ++u)
		{
			f.ActiveTexture(GL_TEXTURE0 + u);
			EXPECT_EQ(s.capabilities.at(GL_TEXTURE_2D + u), q.enabled(GL_TEXTURE_2D)) << where << ": texturing of unit " << u;
			checkMatrix(ES1_TEXTURE_MATRIX, s.matrices[gr::gles1::GL_State::MATRIX_TEXTURE0 + u], "texture matrix " + std::to_string(u));
			f.ClientActiveTexture(GL_TEXTURE0 + u);
			EXPECT_EQ(s.texCoordArray[u], q.enabled(ES1_TEXTURE_COORD_ARRAY)) << where << ": texture coordinate array " << u;
		}
		// Both units are restored, since the loop left them at the last unit checked.
		f.ActiveTexture(s.activeTexture);
		f.ClientActiveTexture(s.clientActiveTexture);
	}
	else
	{
		const gr::gles2::GL_State& s = gr::gles2::GL_State::sm_current;
		gr::gles2::GL_Functions& f = gr::gles2::gl;
		checkCommon(s, f, 2, where);
		Queries<gr::gles2::GL_Functions> q{f};
		EXPECT_EQ(int(s.program), q.integer(GL_CURRENT_PROGRAM)) << where << ": program";
		EXPECT_EQ(int(s.blendEquation), q.integer(GL_BLEND_EQUATION_RGB)) << where << ": blend equation";
	}
	// Also catches any error raised by the queries above.
	EXPECT_EQ(0u, glError(es)) << where << ": GL error";
}

// rgba must hold width * height * 4 bytes, read as A8B8G8R8.
std::string writePNG(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba)
{
	const std::string path = Session::scratchDir() + "/" + name;
	lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(path);
	img::ImageWriter::writePNG(*out, rgba.data(), width, height, gr::SurfaceFormat::A8B8G8R8);
	return path;
}

// Reruns the test binary in a child process, with one gtest filter and one environment variable
// set. The child's output goes to a scratch log, which is read back when output is given. Returns
// the child's exit code, or -1 if the path, the fork or a normal exit fails.
int runSelf(const std::string& filter, const std::string& envName, const std::string& envValue, std::string* output)
{
	char exe[4096];
	// readlink does not add a terminator, so one is written after the n bytes it returns.
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (n <= 0)
		return -1;
	exe[n] = '\0';
	const std::string outPath = Session::scratchDir() + "/child-" + std::to_string(getpid()) + ".log";
	const pid_t pid = fork();
	if (pid < 0)
		return -1;
	if (pid == 0)
	{
		// In the child, the variable is overwritten, and stdout and stderr are redirected to the
		// log.
		setenv(envName.c_str(), envValue.c_str(), 1);
		FILE* log = std::fopen(outPath.c_str(), "w");
		if (log)
		{
			dup2(fileno(log), 1);
			dup2(fileno(log), 2);
		}
		const std::string filterArg = "--gtest_filter=" + filter;
		execl(exe, exe, filterArg.c_str(), static_cast<char*>(nullptr));
		// Reached only when execl fails. _exit skips static destructors, which would otherwise
		// remove the scratch folder and quit SDL from the child's copy of the process.
		_exit(127);
	}
	int status = 0;
	// The log is read only after the child has ended, so it is complete.
	waitpid(pid, &status, 0);
	if (output)
	{
		std::ifstream in(outPath);
		std::stringstream ss;
		ss << in.rdbuf();
		*output = ss.str();
	}
	// A child killed by a signal counts as -1.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // gltest
