#ifndef GAME_LUARESOURCES_H
#define GAME_LUARESOURCES_H

#include <game/Resources.h>
#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>
#include <string>

namespace gr
{
class Context;
}

namespace lua
{
class LuaState;
}

namespace game
{

/**
 * The script table "res": the resource manager published to the scripts
 * as 48 native methods, stored in the globals under "res" from construction
 * on. Scripts call the methods with a dot (res.useFont(name)); "drawSprite"
 * and "drawCompoSprite" also take a colon call.
 *
 * Typed methods read argument i at stack position i strictly; the raw ones
 * read their optional arguments by the argument count or by a type test.
 * Numbers the resource manager takes as integers are truncated toward zero.
 * Exceptions of the resource manager reach the script's native caller
 * unchanged (lua::LuaState's error model).
 */
class LuaResources : public lua::LuaObject
{
public:
	/** Makes the resource manager over context, registers the methods and sets the global "res". */
	LuaResources(lua::LuaState* state, gr::Context* context);

	/** Drops the resource manager (destroyed unless another holder keeps it), then the published table. */
	~LuaResources() override;

	/** The resource root (also the script method "setPath"). */
	void setPath(const std::string& path);

	/** Forwarded to the audio output when there is one (also a script method). */
	void setMasterVolume(float volume);

	/** The audio output's master volume; 0 without output. */
	float getMasterVolume();

	/** The resource manager; a holder that takes a counted reference keeps it alive past this object. */
	Resources* getResources() { return m_resources.get(); }

private:
	lang::Ptr<Resources> m_resources;

	// raw methods: read their own arguments, return the number of results pushed
	int createSpriteSheet(lua::LuaState* state);
	int createCompoSpriteSet(lua::LuaState* state);
	int createBitmapFont(lua::LuaState* state);
	int createSystemFont(lua::LuaState* state);
	int createTextGroupSet(lua::LuaState* state);
	int createAudio(lua::LuaState* state);
	int drawSprite(lua::LuaState* state);
	int drawString(lua::LuaState* state);
	int getClipRect(lua::LuaState* state);
	int playAudio(lua::LuaState* state);
	int isAudioPlaying(lua::LuaState* state);
	int getSpriteBounds(lua::LuaState* state);
	int getSpritePivot(lua::LuaState* state);
	int getCompoSpriteBounds(lua::LuaState* state);
	int getCompoSpriteData(lua::LuaState* state);

	// typed methods
	void createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond);
	void createAudioInput(int channels, int bitsPerSample, int samplesPerSecond);
	void createCompositeAudio(std::string name, lua::LuaTable clipNames);
	void captureSprite(std::string name);
	void releaseSpriteSheet(std::string name);
	void releaseCompoSpriteSet(std::string name);
	void releaseFont(std::string name);
	void releaseTextGroupSet(std::string name);
	void loadLocale(std::string set, std::string language);
	void useLocale(std::string language);
	void useFont(std::string name);
	lua::LuaTable getAvailableSystemFonts();
	void setClipRect(float x, float y, float w, float h);
	std::string getString(std::string set, std::string key);
	void stopAudio(std::string name);
	void stopAllAudio();
	float getStringWidth(std::string text);
	float getFontMaxAscending();
	float getFontMaxDescending();
	float getFontLeading();
	float getFontTracking();
	float getFontHeight();
	std::string getLocale();
	void startAudioOutput();
	void stopAudioOutput();
	void startAudioInput();
	void stopAudioInput();
	void setTrackVolume(float volume, int track);
	float getTrackVolume(int track);
	bool openURL(std::string url);

	/** The name argument of the bounds and pivot queries: argument 1 alone, else argument 2. */
	static std::string spriteNameArgument(lua::LuaState* state);
	/** The file name argument at index, whole; a script error naming the method and the name when the file-name rule refuses it. */
	static std::string fileArgument(lua::LuaState* state, const char* method, int index);

	LuaResources(const LuaResources&) = delete;
	LuaResources& operator=(const LuaResources&) = delete;
};

} // game

#endif // GAME_LUARESOURCES_H
