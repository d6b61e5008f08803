/*
 * Exposes the resource manager to Lua as the global table "res". The constructor binds each
 * script-facing name either to a typed method, whose arguments the binding converts, or to a raw
 * method that reads the Lua stack itself. Calls go on to a Resources object owned here and created
 * with the graphics context. Raw methods check file name arguments before use, accept optional
 * anchor keywords and push their results back onto the stack. The sprite drawing and bounds
 * helpers accept both dot and colon calls.
 */
#include <game/LuaResources.h>
#include <game/Anchor.h>
#include <game/CompoSprite.h>
#include <game/SystemFont.h>
#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <audio/AudioOutput.h>
#include <gr/Rect.h>
#include <io/FileNames.h>
#include <lang/Ptr.h>
#include <lua/LuaArguments.h>
#include <lua/LuaState.h>
#include <lua/ScriptError.h>
#include <pf/Launcher.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace game
{

LuaResources::LuaResources(lua::LuaState* state, gr::Context* context) :
	lua::LuaObject(state),
	m_resources(new Resources(context))
{
	registerMethod("setPath", this, &LuaResources::setPath);
	registerLuaMethod("createSpriteSheet", this, &LuaResources::createSpriteSheet);
	registerLuaMethod("createCompoSpriteSet", this, &LuaResources::createCompoSpriteSet);
	registerLuaMethod("createBitmapFont", this, &LuaResources::createBitmapFont);
	registerLuaMethod("createSystemFont", this, &LuaResources::createSystemFont);
	registerLuaMethod("createTextGroupSet", this, &LuaResources::createTextGroupSet);
	registerMethod("createAudioOutput", this, &LuaResources::createAudioOutput);
	registerMethod("createAudioInput", this, &LuaResources::createAudioInput);
	registerLuaMethod("createAudio", this, &LuaResources::createAudio);
	registerMethod("createCompositeAudio", this, &LuaResources::createCompositeAudio);
	registerMethod("captureSprite", this, &LuaResources::captureSprite);
	registerMethod("releaseSpriteSheet", this, &LuaResources::releaseSpriteSheet);
	registerMethod("releaseCompoSpriteSet", this, &LuaResources::releaseCompoSpriteSet);
	registerMethod("releaseFont", this, &LuaResources::releaseFont);
	registerMethod("releaseTextGroupSet", this, &LuaResources::releaseTextGroupSet);
	registerMethod("loadLocale", this, &LuaResources::loadLocale);
	registerMethod("useLocale", this, &LuaResources::useLocale);
	registerMethod("useFont", this, &LuaResources::useFont);
	registerMethod("getAvailableSystemFonts", this, &LuaResources::getAvailableSystemFonts);
	registerLuaMethod("drawSprite", this, &LuaResources::drawSprite);
	// Both drawing names reach the same raw method.
	registerLuaMethod("drawCompoSprite", this, &LuaResources::drawSprite);
	registerLuaMethod("drawString", this, &LuaResources::drawString);
	registerMethod("setClipRect", this, &LuaResources::setClipRect);
	registerLuaMethod("getClipRect", this, &LuaResources::getClipRect);
	registerMethod("getString", this, &LuaResources::getString);
	registerLuaMethod("playAudio", this, &LuaResources::playAudio);
	registerMethod("stopAudio", this, &LuaResources::stopAudio);
	registerMethod("stopAllAudio", this, &LuaResources::stopAllAudio);
	registerLuaMethod("isAudioPlaying", this, &LuaResources::isAudioPlaying);
	registerLuaMethod("getSpriteBounds", this, &LuaResources::getSpriteBounds);
	registerLuaMethod("getSpritePivot", this, &LuaResources::getSpritePivot);
	registerLuaMethod("getCompoSpriteBounds", this, &LuaResources::getCompoSpriteBounds);
	registerLuaMethod("getCompoSpriteData", this, &LuaResources::getCompoSpriteData);
	registerMethod("getStringWidth", this, &LuaResources::getStringWidth);
	registerMethod("getFontMaxAscending", this, &LuaResources::getFontMaxAscending);
	registerMethod("getFontMaxDescending", this, &LuaResources::getFontMaxDescending);
	registerMethod("getFontLeading", this, &LuaResources::getFontLeading);
	registerMethod("getFontTracking", this, &LuaResources::getFontTracking);
	registerMethod("getFontHeight", this, &LuaResources::getFontHeight);
	registerMethod("getLocale", this, &LuaResources::getLocale);
	registerMethod("startAudioOutput", this, &LuaResources::startAudioOutput);
	registerMethod("stopAudioOutput", this, &LuaResources::stopAudioOutput);
	registerMethod("startAudioInput", this, &LuaResources::startAudioInput);
	registerMethod("stopAudioInput", this, &LuaResources::stopAudioInput);
	registerMethod("setMasterVolume", this, &LuaResources::setMasterVolume);
	registerMethod("setTrackVolume", this, &LuaResources::setTrackVolume);
	registerMethod("getTrackVolume", this, &LuaResources::getTrackVolume);
	registerMethod("openURL", this, &LuaResources::openURL);

	state->globals().setTable("res", *this);
}

LuaResources::~LuaResources()
{
}

void LuaResources::setPath(const std::string& path)
{
	m_resources->setPath(path);
}

void LuaResources::setMasterVolume(float volume)
{
	m_resources->setMasterVolume(volume);
}

float LuaResources::getMasterVolume()
{
	return m_resources->getMasterVolume();
}

// raw methods: names are read as C strings (up to a zero byte), as scripts
// have always passed them; file names whole, so one holding a zero byte is
// refused rather than cut short to name another file

std::string LuaResources::fileArgument(lua::LuaState* state, const char* method, int index)
{
	// refuseFileName returns a non-empty reason for a name it refuses. That reason becomes a
	// script error naming the method and the file.
	const std::string file = lua::LuaArguments(state).string(index);
	const std::string refused = io::refuseFileName(file);
	if (!refused.empty())
		lua::scriptError(state, lang::Format("res.{0}: {1}: \"{2}\"", method, refused, file));
	return file;
}

int LuaResources::createSpriteSheet(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string file = fileArgument(state, "createSpriteSheet", 1);
	// Argument 2 is an optional flag that is false when absent and is passed straight to
	// Resources.
	m_resources->createSpriteSheet(file, args.ifBoolean(2, false));
	return 0;
}

int LuaResources::createCompoSpriteSet(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string file = fileArgument(state, "createCompoSpriteSet", 1);
	m_resources->createCompoSpriteSet(file, args.ifBoolean(2, false));
	return 0;
}

int LuaResources::createBitmapFont(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string file = fileArgument(state, "createBitmapFont", 1);
	m_resources->createBitmapFont(file, args.ifBoolean(2, false));
	return 0;
}

int LuaResources::createSystemFont(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string name = args.cString(1);
	const std::string fontName = args.cString(2);
	const int size = args.integer(3);
	// packed without signed overflow: c1 of 128 or more lands in the top bits unchanged
	const uint32_t c1 = uint32_t(args.integer(4));
	const uint32_t c2 = uint32_t(args.integer(5));
	const uint32_t c3 = uint32_t(args.integer(6));
	const uint32_t c4 = uint32_t(args.integer(7));
	// Four integers are combined into one word with the first in the top byte: 255, 128, 0, 255
	// give 0xFF8000FF.
	const uint32_t colour = (c1 << 24) | (c2 << 16) | (c3 << 8) | c4;
	m_resources->createSystemFont(name, fontName, size, int(colour), args.ifBoolean(8, false));
	return 0;
}

int LuaResources::createTextGroupSet(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string file = fileArgument(state, "createTextGroupSet", 1);
	m_resources->createTextGroupSet(file, args.ifBoolean(2, false));
	return 0;
}

int LuaResources::createAudio(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	// Argument 1 names the clip; argument 2 is the file, checked as in the other create methods.
	const std::string name = args.cString(1);
	const std::string file = fileArgument(state, "createAudio", 2);
	// Streaming is the default when argument 3 is absent.
	const bool stream = args.boolean(3, true);
	m_resources->createAudio(name, file, stream);
	return 0;
}

int LuaResources::drawSprite(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	// a colon call puts the table first: then the name is argument 2
	const int start = args.type(2) == lua::LuaState::NUMBER ? 1 : 2;
	const int count = args.count() - start + 1;
	const std::string name = args.cString(start);
	const float x = args.number(start + 1);
	const float y = args.number(start + 2);
	// Without keywords the sprite is placed at its pivot. Each of the two optional keywords sets
	// one axis, so passing only "BOTTOM" keeps the horizontal pivot. A count of 7 or more also
	// passes a width and a height; with a count of 6, the sixth argument is not used.
	Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
	if (count >= 4)
		anchor.fromString(args.cString(start + 3));
	if (count >= 5)
		anchor.fromString(args.cString(start + 4));
	if (count >= 7)
	{
		const float w = args.number(start + 5);
		const float h = args.number(start + 6);
		m_resources->drawSprite(name, x, y, w, h, anchor);
	}
	else
	{
		m_resources->drawSprite(name, x, y, anchor);
	}
	return 0;
}

int LuaResources::drawString(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string set = args.cString(1);
	const std::string key = args.cString(2);
	const float x = args.number(3);
	const float y = args.number(4);
	// By default the text's top-left corner is at (x, y); arguments 5 and 6 may each set one axis.
	Anchor anchor(Anchor::TOP, Anchor::LEFT);
	if (args.has(5))
		anchor.fromString(args.cString(5));
	if (args.has(6))
		anchor.fromString(args.cString(6));
	m_resources->drawString(set, key, x, y, anchor);
	return 0;
}

int LuaResources::getClipRect(lua::LuaState* state)
{
	const gr::Rect& rect = m_resources->getClipRect();
	// Width and height are subtracted in 64 bits, so a rect spanning INT_MIN to INT_MAX does not
	// overflow before the float conversion.
	return lua::LuaArguments(state).results(float(rect.left), float(rect.top), float(int64_t(rect.right) - int64_t(rect.left)),
		float(int64_t(rect.bottom) - int64_t(rect.top)));
}

int LuaResources::playAudio(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	const std::string name = args.cString(1);
	// Defaults are full volume, no looping and track 0; whatever Resources returns goes back to
	// the script as one value.
	const float volume = args.number(2, 1.0f);
	const bool loop = args.boolean(3, false);
	const int track = args.integer(4, 0);
	return args.results(m_resources->playAudio(name, volume, loop, track));
}

int LuaResources::isAudioPlaying(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	bool playing = false;
	const lua::LuaState::Type type = args.type(1);
	// The script may ask by id or by name; any other argument type answers false.
	if (type == lua::LuaState::NUMBER)
		playing = m_resources->isAudioPlaying(args.integer(1));
	else if (type == lua::LuaState::STRING)
		playing = m_resources->isAudioPlaying(std::string(args.cString(1)));
	return args.results(playing);
}

std::string LuaResources::spriteNameArgument(lua::LuaState* state)
{
	const lua::LuaArguments args(state);
	// A single argument is the name; with more arguments, argument 1 is taken as the table of a
	// colon call.
	return args.cString(args.count() == 1 ? 1 : 2);
}

int LuaResources::getSpriteBounds(lua::LuaState* state)
{
	const std::string name = spriteNameArgument(state);
	// Sizes go back to the script as floats.
	return lua::LuaArguments(state).results(float(m_resources->getSpriteWidth(name)), float(m_resources->getSpriteHeight(name)));
}

int LuaResources::getSpritePivot(lua::LuaState* state)
{
	const std::string name = spriteNameArgument(state);
	return lua::LuaArguments(state).results(float(m_resources->getSpritePivotX(name)), float(m_resources->getSpritePivotY(name)));
}

int LuaResources::getCompoSpriteBounds(lua::LuaState* state)
{
	// Accepts the same dot or colon call forms as getSpriteBounds.
	const std::string name = spriteNameArgument(state);
	const int width = m_resources->getSpriteWidth(name);
	const int height = m_resources->getSpriteHeight(name);
	const int pivotX = m_resources->getSpritePivotX(name);
	const int pivotY = m_resources->getSpritePivotY(name);
	// Edges are given relative to the pivot: width 20, height 10 and pivot (6, 4) give -6, -4, 14,
	// 6.
	return lua::LuaArguments(state).results(float(-pivotX), float(-pivotY), float(width - pivotX), float(height - pivotY));
}

int LuaResources::getCompoSpriteData(lua::LuaState* state)
{
	// Unlike the bounds helpers, this method always takes the name from argument 1.
	const std::string name = lua::LuaArguments(state).cString(1);
	const CompoSprite* composite = m_resources->getCompoSprite(name);
	// The result is always a table, empty when no composite has that name; its elements are {name,
	// x, y} tables at indices from 1.
	state->newTable();
	if (composite)
	{
		for (int i = 0; i < composite->getSpriteCount(); ++i)
		{
			const CompoSprite::Entry& entry = composite->getSpriteEntry(i);
			state->newTable();
			state->pushString(entry.name);
			state->rawSetI(-2, 1);
			state->pushNumber(entry.x);
			state->rawSetI(-2, 2);
			state->pushNumber(entry.y);
			state->rawSetI(-2, 3);
			// rawSetI pops the entry table into the outer table, which sits just below it at -2.
			state->rawSetI(-2, i + 1);
		}
	}
	// One result: the outer table left on top of the stack.
	return 1;
}

// typed methods

void LuaResources::createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond)
{
	// The three numbers become an AudioConfiguration in the order channels, bits per sample,
	// samples per second.
	m_resources->createAudioOutput(audio::AudioConfiguration(channels, bitsPerSample, samplesPerSecond));
}

void LuaResources::createAudioInput(int channels, int bitsPerSample, int samplesPerSecond)
{
	m_resources->createAudioInput(audio::AudioConfiguration(channels, bitsPerSample, samplesPerSecond));
}

void LuaResources::createCompositeAudio(std::string name, lua::LuaTable clipNames)
{
	std::vector<lang::Ptr<audio::AudioClip>> clips;
	// Names are read from index 1 up to the first non-string. Names with no clip are skipped, so
	// the composite may have fewer parts than names given.
	for (int i = 1; clipNames.isString(i); ++i)
	{
		if (audio::AudioClip* clip = m_resources->getAudioClip(clipNames.getString(i)))
			clips.push_back(clip);
	}
	m_resources->createCompositeAudio(name, clips);
}

void LuaResources::captureSprite(std::string name)
{
	m_resources->captureSprite(name);
}

void LuaResources::releaseSpriteSheet(std::string name)
{
	m_resources->releaseSpriteSheet(name);
}

void LuaResources::releaseCompoSpriteSet(std::string name)
{
	m_resources->releaseCompoSpriteSet(name);
}

void LuaResources::releaseFont(std::string name)
{
	m_resources->releaseFont(name);
}

void LuaResources::releaseTextGroupSet(std::string name)
{
	m_resources->releaseTextGroupSet(name);
}

void LuaResources::loadLocale(std::string set, std::string language)
{
	m_resources->loadLocale(set, language);
}

void LuaResources::useLocale(std::string language)
{
	m_resources->useLocale(language);
}

void LuaResources::useFont(std::string name)
{
	m_resources->useFont(name);
}

lua::LuaTable LuaResources::getAvailableSystemFonts()
{
	// The table is built on this object's Lua state.
	lua::LuaTable names(luaState());
	const std::vector<std::string> fonts = SystemFont::getAvailableFontNames();
	// Lua arrays start at 1, hence i + 1.
	for (size_t i = 0; i < fonts.size(); ++i)
		names.setString(int(i + 1), fonts[i]);
	return names;
}

void LuaResources::setClipRect(float x, float y, float w, float h)
{
	// The script's x, y, w, h become left, top, right, bottom, each converted with lua::toInteger.
	m_resources->setClipRect(gr::Rect(lua::toInteger(x), lua::toInteger(y), lua::toInteger(x + w), lua::toInteger(y + h)));
}

std::string LuaResources::getString(std::string set, std::string key)
{
	return m_resources->getString(set, key);
}

void LuaResources::stopAudio(std::string name)
{
	m_resources->stopAudio(name);
}

void LuaResources::stopAllAudio()
{
	m_resources->stopAllAudio();
}

float LuaResources::getStringWidth(std::string text)
{
	// A count of INT_MAX measures through the end of the string once the font clamps the range.
	return float(m_resources->getStringWidth(text, 0, INT_MAX));
}

float LuaResources::getFontMaxAscending()
{
	return float(m_resources->getFontMaxAscending());
}

float LuaResources::getFontMaxDescending()
{
	return float(m_resources->getFontMaxDescending());
}

float LuaResources::getFontLeading()
{
	return float(m_resources->getFontLeading());
}

float LuaResources::getFontTracking()
{
	return float(m_resources->getFontTracking());
}

float LuaResources::getFontHeight()
{
	return float(m_resources->getFontHeight());
}

std::string LuaResources::getLocale()
{
	return m_resources->getLocale();
}

void LuaResources::startAudioOutput()
{
	m_resources->startAudioOutput();
}

void LuaResources::stopAudioOutput()
{
	m_resources->stopAudioOutput();
}

void LuaResources::startAudioInput()
{
	m_resources->startAudioInput();
}

void LuaResources::stopAudioInput()
{
	m_resources->stopAudioInput();
}

void LuaResources::setTrackVolume(float volume, int track)
{
	// before "createAudioOutput" there is nothing to set
	if (audio::AudioOutput* output = m_resources->getAudioOutput())
		output->setTrackVolume(volume, track);
}

float LuaResources::getTrackVolume(int track)
{
	audio::AudioOutput* output = m_resources->getAudioOutput();
	// Without an output the volume reads as 0.
	return output ? output->getTrackVolume(track) : 0.0f;
}

bool LuaResources::openURL(std::string url)
{
	lang::Ptr<pf::Launcher> launcher = new pf::Launcher;
	return launcher->openURL(url);
}

} // game
