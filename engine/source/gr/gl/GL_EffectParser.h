// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_EFFECTPARSER_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_EFFECTPARSER_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_EFFECTPARSER_H_ES1
#else
#define GR_GL_EFFECTPARSER_H_ES2
#endif

#if GR_GL_ES == 2

#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

class GL_Context;
class GL_Shader;

/**
 * Loads effect files (".fx"): techniques of passes, each pass naming a GLSL
 * vertex and pixel shader file and setting render states. The same loader
 * expands "#include" in the GLSL files and puts the effect's #define,
 * #pragma and #version lines in front of them. Every failure is a
 * gr::GraphicsException.
 */
class GL_EffectParser
{
public:
	/**
	 * Loads, tokenizes and parses the effect at path into shader, then names it.
	 * @exception GraphicsException "Error in effect: {0}\n\n{1}" wrapping any failure.
	 */
	static void readEffect(GL_Context* context, const std::string& name, const std::string& path, GL_Shader* shader);

	/** Loads a file, puts the directive lines (each with a LF) in front and expands its includes. */
	static void loadAndPreProcess(const std::string& path, const std::vector<std::string>& directives, std::vector<char>& text);

	/** The whole bundle file followed by one NUL byte. */
	static void loadFileContent(const std::string& path, std::vector<char>& text);

	/** Expands every "#include" of the buffer, names resolved against path's directory. */
	static void parseIncludes(std::vector<char>& text, const std::string& path);

	/**
	 * Finds the first "#include" of the NUL-terminated text: name gets the
	 * quoted file name, start the '#', end the line end (LF, CR or the NUL).
	 * wellFormed is false when the two quotes are not both on the line.
	 * @return false when there is none.
	 */
	static bool findIncludeFilename(const char* text, std::string& name, const char*& start, const char*& end, bool& wellFormed);

	/** Splits the NUL-terminated buffer into tokens with the line each starts on. */
	static void tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines);

	/** Builds techniques, passes and properties into the shader. */
	static void parse(GL_Context* context, const std::string& path, std::vector<std::string>& tokens, std::vector<int>& lines, GL_Shader* shader);
};

} // GR_GL_NS
} // gr

#endif // GR_GL_ES == 2

#endif // once per build
