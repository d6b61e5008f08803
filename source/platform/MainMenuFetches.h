#ifndef PLATFORM_MAINMENUFETCHES_H
#define PLATFORM_MAINMENUFETCHES_H

#include <lang/Job.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace lua
{
class LuaObject;
}

namespace platform
{

/**
 * The main menu's promotion and installed-games lists, fetched as JSON from
 * the promotion server.
 *
 * The scripts name the documents; each must lie on the configured server
 * (an absolute http or https address under it, or a path joined to it). With
 * no server configured, or an address elsewhere, nothing is fetched (logged).
 * Each fetch is a background job with a time limit and a size limit per
 * body; the frame step finishes the work on the main thread: the promotion's
 * image is decoded into the sprite "MAIN_MENU_AD_IMAGE" of the sprite sheet
 * "MAIN_MENU_AD_SHEET" and the script's "openMainMenuAdPage" is called; the
 * installed games go to the script's "setInstalledApps". A failed fetch, a
 * malformed answer or an image that does not decode is logged and calls no
 * script function. A new fetch of a kind replaces the one still running.
 * Main thread only; dropping the object cancels both jobs.
 */
class MainMenuFetches
{
public:
	struct Limits
	{
		/** Time limit of one request in milliseconds. */
		int timeoutMs = 15000;
		/** Largest JSON document and image. */
		int64_t maxDocumentBytes = 256 * 1024;
		int64_t maxImageBytes = 8 * 1024 * 1024;
		/** Most games an installed-games answer may list. */
		int maxGames = 256;
	};

	/** What a promotion fetch brings back. */
	struct Promotion
	{
		std::string timestamp;
		/** Set when the answer has an item (and so an image). */
		bool hasItem = false;
		std::string link;
		std::string video;
		std::string imageUrl;
		/** The image's bytes followed by one zero byte. */
		std::vector<unsigned char> image;
	};

	/** game: the script table whose functions are called; server: the configured address ("" for none). */
	MainMenuFetches(lua::LuaObject* game, game::Resources* resources, gr::Context* context, const std::string& server);
	~MainMenuFetches();

	/** Replaces the limits of the fetches started from now on. */
	void setLimits(const Limits& limits) { m_limits = limits; }

	/** "checkMainMenuAd": starts the promotion fetch. */
	void checkMainMenuAd(const std::string& url);

	/** "checkInstalledAppsOnline": starts the installed-games fetch. */
	void checkInstalledAppsOnline(const std::string& url);

	/**
	 * "checkInstalledAppsOffline": the installed games of the JSON text at
	 * once, to the script's "setInstalledAppsOffline". A text that is not a
	 * games list is a script error.
	 */
	void checkInstalledAppsOffline(const std::string& json);

	/** The frame step's first action: hands over a fetched promotion. */
	void finishPromotion();

	/** The frame step's hand-over of the installed games (after the physics, before the script's "update"). */
	void finishInstalledApps();

	/**
	 * The names of the answer's games whose URL scheme some program opens,
	 * joined by commas; sets the time to live.
	 * @exception lang::Exception "Malformed response" (no JSON object, a game
	 * entry, "name" or "scheme" missing, too many games).
	 */
	std::string determineInstalledApps(const std::string& json);

	/** The "ttl" of the last installed-games answer. */
	int installedAppsTtl() const { return m_installedAppsTtl; }

	/** The timestamp of the last promotion answer. */
	const std::string& mainMenuAdTimestamp() const { return m_mainMenuAdTimestamp; }

	/**
	 * The address of a document on the server: url when it lies under
	 * server, or server joined with a relative url; "" when there is no
	 * server, the server is not an http or https address, or url lies
	 * elsewhere.
	 */
	static std::string resolve(const std::string& server, const std::string& url);

	/**
	 * Parses a promotion answer (without fetching the image).
	 * @exception lang::Exception "Malformed response".
	 */
	static Promotion parsePromotion(const std::string& json);

	/** True for a scheme that may be handed to the launcher: a letter, then letters, digits, '+', '-', '.'. */
	static bool isSchemeName(const std::string& scheme);

private:
	lua::LuaObject* m_game;
	game::Resources* m_resources;
	gr::Context* m_context;
	std::string m_server;
	Limits m_limits;
	lang::Job<Promotion> m_promotion;
	lang::Job<std::string> m_installedApps;
	std::string m_mainMenuAdTimestamp;
	int m_installedAppsTtl;

	void createMainMenuAdImage(const Promotion& promotion);

	MainMenuFetches(const MainMenuFetches&) = delete;
	MainMenuFetches& operator=(const MainMenuFetches&) = delete;
};

} // platform

#endif // PLATFORM_MAINMENUFETCHES_H
