// The effect-file reader of the OpenGL ES 2.0 build.
// Compiled for that build only, with GR_GL_ES and GR_GL_NS set by it.
#if GR_GL_ES != 2
#error "GL_EffectParser.cpp belongs to the OpenGL ES 2.0 build"
#endif

#include "GL_EffectParser.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_Functions.h"
#include "GL_Shader.h"

#include <gr/GraphicsException.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// NUL counts as a separator, so a word ends at the end of the buffer.
bool isSeparator(char c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\0';
}

bool isSingle(char c)
{
	return c == '#' || c == ';' || c == '=' || c == '{' || c == '}';
}

/** A word: a token that is none of the one-character tokens. */
bool isWord(const std::string& token)
{
	return !token.empty() && !isSeparator(token[0]) && !isSingle(token[0]);
}

// Holds one directive list per open scope: the file level, then one for each open technique and
// each open pass. parse pushes a list on each '{' and pops it on the matching '}'.
typedef std::vector<std::vector<std::string>> DirectiveStack;

bool isDefined(const DirectiveStack& stack, const std::string& name)
{
	for (const std::vector<std::string>& list : stack)
	{
		for (const std::string& line : list)
		{
			if (line.size() >= 8 && line.compare(8, std::string::npos, name) == 0)
				return true;
		}
	}
	return false;
}

/** Skips tokens after an untaken ifdef (stopAtElse) or a finished branch; returns the index after the stopping token. */
size_t skipConditional(const std::vector<std::string>& tokens, size_t i, bool stopAtElse)
{
	// depth counts nested ifdefs so that an inner endif does not end the skip. Example: for "#
	// ifdef A x # else y # endif" with A undefined, the skip starts at x and stops at "else", so
	// parsing resumes at y.
	int depth = 0;
	for (; i < tokens.size(); ++i)
	{
		const std::string& t = tokens[i];
		if (depth == 0 && (t == "endif" || (stopAtElse && t == "else")))
			return i + 1;
		if (t == "ifdef")
			++depth;
		else if (t == "endif")
			--depth;
	}
	// Running out of tokens without an endif returns the token count, which ends the parse loop.
	return i;
}

GraphicsException lineError(const char* pattern, int line)
{
	return GraphicsException(lang::Format(pattern, line));
}

GraphicsException lineError(const char* pattern, int line, const std::string& a)
{
	return GraphicsException(lang::Format(pattern, line, a));
}

} // namespace

void GL_EffectParser::readEffect(GL_Context* context, const std::string& name, const std::string& path, GL_Shader* shader)
{
	// On a lang::Exception the shader is reset and the error rethrown with the path. The name and
	// path are set only after a successful parse.
	try
	{
		std::vector<char> text;
		// The effect file itself gets no directive prefix; its includes are expanded before
		// tokenizing.
		loadAndPreProcess(path, std::vector<std::string>(), text);
		std::vector<std::string> tokens;
		std::vector<int> lines;
		tokenize(text.data(), tokens, lines);
		parse(context, path, tokens, lines, shader);
	}
	catch (const lang::Exception& e)
	{
		shader->reset();
		throw GraphicsException(lang::Format("Error in effect: {0}\n\n{1}", path, std::string(e.what())));
	}
	shader->setName(name);
	shader->setFilePath(path);
}

void GL_EffectParser::loadAndPreProcess(const std::string& path, const std::vector<std::string>& directives, std::vector<char>& text)
{
	loadFileContent(path, text);
	std::string prefix;
	for (const std::string& line : directives)
	{
		prefix += line;
		prefix += '\n';
	}
	text.insert(text.begin(), prefix.begin(), prefix.end());
	parseIncludes(text, path);
}

void GL_EffectParser::loadFileContent(const std::string& path, std::vector<char>& text)
{
	lang::Ptr<io::BundleInputStream> in = new io::BundleInputStream(path);
	// available() is taken as the whole file size; a negative value throws.
	const int n = in->available();
	if (n < 0)
		throw io::IOException(lang::Format("Cannot tell the size of {0}", in->toString()));
	// One extra byte holds the NUL that strstr and tokenize rely on to find the end.
	text.assign(size_t(n) + 1, '\0');
	int got = 0;
	while (got < n)
	{
		// Reads repeat until all n bytes have arrived; a read returning zero or less throws rather
		// than looping forever.
		const int r = in->read(text.data() + got, n - got);
		if (r <= 0)
			throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", n, in->toString()));
		got += r;
	}
	text[size_t(n)] = '\0';
}

bool GL_EffectParser::findIncludeFilename(const char* text, std::string& name, const char*& start, const char*& end, bool& wellFormed)
{
	// Takes the first "#include" anywhere in the text; the scan for the line end starts past its 8
	// characters.
	const char* hit = std::strstr(text, "#include");
	if (!hit)
		return false;
	start = hit;
	const char* lineEnd = hit + 8;
	while (*lineEnd && *lineEnd != '\n' && *lineEnd != '\r')
		++lineEnd;
	end = lineEnd;

	wellFormed = false;
	name.clear();
	// The name is taken between the first two quotes on the same line. If either quote is missing,
	// the function still returns true, with wellFormed false, so the caller can report the error.
	const char* open = std::find(hit + 8, lineEnd, '"');
	if (open == lineEnd)
		return true;
	const char* close = std::find(open + 1, lineEnd, '"');
	if (close == lineEnd)
		return true;
	name.assign(open + 1, close);
	wellFormed = true;
	return true;
}

void GL_EffectParser::parseIncludes(std::vector<char>& text, const std::string& path)
{
	std::vector<std::string> included;
	// Holds bare file names, starting with the root file's. Any name already listed throws,
	// including a second include of the same file from a different place.
	included.push_back(io::PathName(path).filename());
	const std::string directory = io::PathName(path).parent().fullPath();
	std::string lastIncluded;

	// Each round replaces the first remaining directive and searches again from the start, so
	// includes inside included files are expanded too.
	for (;;)
	{
		std::string name;
		const char* start = nullptr;
		const char* end = nullptr;
		bool wellFormed = false;
		if (!findIncludeFilename(text.data(), name, start, end, wellFormed))
			break;
		if (!wellFormed)
			throw GraphicsException(lang::Format("File {0}: Malformed #include!", lastIncluded.empty() ? path : lastIncluded));
		if (std::find(included.begin(), included.end(), name) != included.end())
			throw GraphicsException(lang::Format("File {0} contains cyclic dependencies ({1}) which are not supported!", path, name));
		included.push_back(name);
		// Include names resolve against the root file's directory, not against the directory of
		// the file that holds the directive.
		const std::string includePath = io::PathName(directory, name).fullPath();
		lastIncluded = includePath;

		std::vector<char> content;
		loadFileContent(includePath, content);
		// Offsets are taken before erase and insert, because those move the buffer and leave start
		// and end dangling.
		const size_t from = size_t(start - text.data());
		const size_t to = size_t(end - text.data());
		text.erase(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(to));
		// end() - 1 drops the included file's NUL, so the buffer keeps a single terminating NUL.
		text.insert(text.begin() + std::ptrdiff_t(from), content.begin(), content.end() - 1);
	}
}

void GL_EffectParser::tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines)
{
	// Lines are counted by LF only; each word records the line it starts on. Example: "a=b;" gives
	// the tokens a, =, b, ;.
	int line = 1;
	std::string word;
	int wordLine = 1;
	for (const char* p = text; *p; ++p)
	{
		const char c = *p;
		if (isSeparator(c) || isSingle(c))
		{
			if (!word.empty())
			{
				tokens.push_back(word);
				lines.push_back(wordLine);
				word.clear();
			}
			if (isSingle(c))
			{
				tokens.push_back(std::string(1, c));
				lines.push_back(line);
			}
			if (c == '\n')
				++line;
			continue;
		}
		if (word.empty())
			wordLine = line;
		word += c;
	}
	if (!word.empty())
	{
		tokens.push_back(word);
		lines.push_back(wordLine);
	}
}

void GL_EffectParser::parse(GL_Context*, const std::string& path, std::vector<std::string>& tokens, std::vector<int>& lines,
	GL_Shader* shader)
{
	enum State
	{
		FILE_LEVEL,
		TECHNIQUE,
		PASS
	};
	// States move FILE_LEVEL → TECHNIQUE on "technique name {", TECHNIQUE → PASS on "pass name {",
	// and back one level on each "}".
	State state = FILE_LEVEL;
	DirectiveStack directives(1);
	lang::Ptr<GL_Technique> technique;
	lang::Ptr<GL_Pass> pass;
	uint32_t vertexShader = 0;
	uint32_t pixelShader = 0;
	const std::string directory = io::PathName(path).parent().fullPath();
	const size_t n = tokens.size();

	// Compiled shaders not yet handed to a pass are deleted on failure.
	struct Pending
	{
		uint32_t* vs;
		uint32_t* ps;
		~Pending()
		{
			// Holds pointers to the locals, so it sees their values at every exit, normal or
			// thrown. Ids handed to a pass are zeroed first and are not deleted.
			if (*vs)
				gl.DeleteShader(*vs);
			if (*ps)
				gl.DeleteShader(*ps);
		}
	} pending = {&vertexShader, &pixelShader};

	size_t i = 0;
	while (i < n)
	{
		const std::string& tok = tokens[i];
		const int line = lines[i];

		if (tok == "#")
		{
			if (i + 1 >= n)
				throw lineError("Line {0}: Unexpected EOF while parsing pre-prosessor directive", line);
			const std::string& d = tokens[i + 1];
			const bool takesArgument = d == "define" || d == "pragma" || d == "version" || d == "ifdef";
			if (d != "define" && d != "pragma" && d != "version" && d != "ifdef" && d != "else" && d != "endif")
				throw lineError("Line {0}: Unsupported pre-prosessor directive {1}", line, d);
			if (takesArgument && i + 2 >= n)
				throw lineError("Line {0}: Unexpected EOF while parsing pre-prosessor directive", line);
			if (d == "define" || d == "pragma" || d == "version")
			{
				const std::string& x = tokens[i + 2];
				// Only the single token after the directive name is kept. It goes into the
				// innermost scope, so a define inside a pass is dropped at that pass's '}'.
				directives.back().push_back("#" + d + " " + x);
				// This define also sets the shader's TEX0_OFFSET vector to zero.
				if (x == "ENABLE_MOVEUV")
					shader->setVector("TEX0_OFFSET", math::float4(0.0f, 0.0f, 0.0f, 0.0f));
				i += 3;
			}
			else if (d == "ifdef")
			{
				const std::string& x = tokens[i + 2];
				// isDefined looks through every open scope, outer ones included.
				if (isDefined(directives, x))
					i += 3;
				else
					i = skipConditional(tokens, i + 3, true);
			}
			else if (d == "else")
			{
				// Reaching "# else" in normal flow means the taken branch has ended, so the rest
				// is skipped up to its endif.
				i = skipConditional(tokens, i + 2, false);
			}
			else
			{
				// A bare endif closes a branch that was taken and is simply consumed.
				i += 2;
			}
			continue;
		}

		if (state == FILE_LEVEL)
		{
			if (tok == "technique")
			{
				if (i + 2 >= n)
					throw lineError("Line {0}: Unexpected EOF while parsing 'technique'", line);
				if (!isWord(tokens[i + 1]))
					throw lineError("Line {0}: Malformed or missing name '{1}' for 'technique'", line, tokens[i + 1]);
				// The technique needs a word as its name and then "{"; opening it pushes a new
				// directive scope.
				if (tokens[i + 2] != "{")
					throw GraphicsException(lang::Format("Line {0}: Expected '{1}' instead of: {2}", line, "{", tokens[i + 2]));
				technique = new GL_Technique(tokens[i + 1]);
				shader->addTechnique(technique.get());
				directives.emplace_back();
				state = TECHNIQUE;
				i += 3;
			}
			else if (tok == "}")
			{
				throw lineError("Line {0}: Unexpected '{1}' encountered", line, "}");
			}
			else
			{
				// A property needs four tokens: name = value ;. Both name and value must be words.
				if (i + 3 >= n)
					throw lineError("Line {0}: Unexpected EOF while parsing property", line);
				if (!isWord(tok))
					throw lineError("Line {0}: Malformed name '{1}' for property!", line, tok);
				if (tokens[i + 1] != "=")
					throw lineError("Line {0}: Malformed property! Expecting '=' instead of {1}", line, tokens[i + 1]);
				if (!isWord(tokens[i + 2]))
					throw lineError("Line {0}: Malformed value '{1}' for property!", line, tokens[i + 2]);
				if (tokens[i + 3] != ";")
					throw lineError("Line {0}: Malformed property! Expecting ';' instead of {1}", line, tokens[i + 3]);
				shader->addProperty(tok, tokens[i + 2]);
				i += 4;
			}
		}
		else if (state == TECHNIQUE)
		{
			if (tok == "}")
			{
				// Closing a technique pops its directive scope.
				directives.pop_back();
				technique = nullptr;
				state = FILE_LEVEL;
				i += 1;
			}
			else if (tok == "pass")
			{
				if (i + 2 >= n)
					throw lineError("Line {0}: Unexpected EOF while parsing 'pass'", line);
				if (!isWord(tokens[i + 1]))
					throw lineError("Line {0}: Malformed or missing name '{1}' for 'pass'", line, tokens[i + 1]);
				if (tokens[i + 2] != "{")
					throw GraphicsException(lang::Format("Line {0}: Expected '{1}' instead of: {2}", line, "{", tokens[i + 2]));
				pass = new GL_Pass(tokens[i + 1]);
				technique->addPass(pass.get());
				directives.emplace_back();
				vertexShader = 0;
				pixelShader = 0;
				state = PASS;
				i += 3;
			}
			else
			{
				// Inside a technique only "pass" or "}" may appear.
				throw lineError("Line {0}: Unexpected token '{1}', expecting 'pass'", line, tok);
			}
		}
		else // PASS
		{
			if (tok == "}")
			{
				// A pass can close only after both a vertex and a pixel shader have been compiled.
				if (!vertexShader)
					throw lineError("Line {0}: Pass missing vertex shader!", line);
				if (!pixelShader)
					throw lineError("Line {0}: Pass missing pixel shader!", line);
				GL_Shader_Platform* platform = pass->platform();
				platform->setVertexShader(vertexShader);
				platform->setPixelShader(pixelShader);
				// Zeroed so that Pending does not delete ids now held by the pass's platform.
				vertexShader = 0;
				pixelShader = 0;
				platform->createShaderProgram(platform->vertexShader(), platform->pixelShader());
				pass->getState()->program = platform->getProgramObject();
				directives.pop_back();
				pass = nullptr;
				state = TECHNIQUE;
				i += 1;
			}
			else
			{
				if (i + 3 >= n)
					throw lineError("Line {0}: Unexpected EOF while parsing pass property", line);
				if (!isWord(tok))
					throw lineError("Line {0}: Malformed name '{1}' for property!", line, tok);
				if (tokens[i + 1] != "=")
					throw lineError("Line {0}: Malformed property! Expecting '=' instead of {1}", line, tokens[i + 1]);
				if (!isWord(tokens[i + 2]))
					throw lineError("Line {0}: Malformed value '{1}' for property!", line, tokens[i + 2]);
				if (tokens[i + 3] != ";")
					throw lineError("Line {0}: Malformed property! Expecting ';' instead of {1}", line, tokens[i + 3]);
				const std::string& value = tokens[i + 2];
				if (tok == "VertexShader" || tok == "PixelShader")
				{
					// The shader file resolves against the effect's directory. The directives of
					// all open scopes, outermost first, are put in front of its GLSL source.
					const std::string file = io::PathName(directory, value).fullPath();
					std::vector<std::string> lines2;
					for (const std::vector<std::string>& list : directives)
						lines2.insert(lines2.end(), list.begin(), list.end());
					std::vector<char> text;
					loadAndPreProcess(file, lines2, text);
					if (tok == "VertexShader")
					{
						// Compiling before deleting means a failed compile leaves the earlier id
						// for Pending to clean up. A repeated property replaces that id.
						const uint32_t compiled = GL_Shader_Platform::compileVertexShader(text, file);
						if (vertexShader)
							gl.DeleteShader(vertexShader);
						vertexShader = compiled;
					}
					else
					{
						const uint32_t compiled = GL_Shader_Platform::compilePixelShader(text, file);
						if (pixelShader)
							gl.DeleteShader(pixelShader);
						pixelShader = compiled;
					}
				}
				else
				{
					// Every other pass property is stored as its name and value strings.
					pass->addProperty(tok, value);
				}
				i += 4;
			}
		}
	}

	// End of input inside a technique or pass is an error.
	if (state != FILE_LEVEL)
		throw GraphicsException(lang::Format("Unexpected EOF while parsing file"));
}

} // GR_GL_NS
} // gr
