/*
 * Fetches the main-menu promotion and the list of promoted games on worker jobs, and hands the
 * results to the game object's script functions. A check method resolves the address against the
 * promotion server, copies the limits and starts a job whose lambda holds no reference to this
 * object. The matching finish method, called repeatedly, polls the job and turns a finished result
 * into script calls; failures are only logged. The offline check runs the same game-list parsing
 * at once on JSON it is given.
 */
#include "MainMenuFetches.h"

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/Texture.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileFormat.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/String.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/ScriptError.h>
#include <net/HttpRequest.h>
#include <pf/Launcher.h>
#include <util/JSONObject.h>

namespace platform
{

namespace
{

const char* const TAG = "MainMenu";
const char* const IMAGE_NAME = "MAIN_MENU_AD_IMAGE";
const char* const SHEET_NAME = "MAIN_MENU_AD_SHEET";

[[noreturn]] void malformed()
{
	// Thrown inside a job, it makes the job fail; in the game-list paths it is caught and
	// reported.
	throw lang::Exception(lang::Format("Malformed response"));
}

/** The body of a GET of url within the limits (an error status is a body like any other). */
std::string fetch(const std::string& url, int timeoutMs, int64_t maxBytes, const lang::CancelToken& token)
{
	net::HttpRequest request;
	request.setTimeout(float(timeoutMs));
	request.setMaxBodyBytes(long(maxBytes));
	request.setCancelToken(token);
	return request.get(url).body;
}

bool isWebAddress(const std::string& url)
{
	const std::string scheme = pf::Launcher::schemeOf(url);
	// True only for http or https followed by "://" and at least one more character.
	return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0 && url.size() > scheme.size() + 3;
}

/** The text for a log line: at most 512 bytes. */
std::string shortened(const std::string& text)
{
	return text.size() <= 512 ? text : text.substr(0, 512) + "...";
}

} // namespace

MainMenuFetches::MainMenuFetches(lua::LuaObject* game, game::Resources* resources, gr::Context* context,
	const std::string& server) :
	m_game(game),
	m_resources(resources),
	m_context(context),
	m_server(server),
	m_installedAppsTtl(0)
{
}

MainMenuFetches::~MainMenuFetches()
{
	// Both jobs are cancelled and their threads end before the members go.
	m_promotion.cancel();
	m_installedApps.cancel();
}

std::string MainMenuFetches::resolve(const std::string& server, const std::string& url)
{
	// With no usable server the result is empty, which the check methods treat as "do not fetch".
	if (!isWebAddress(server))
		return std::string();
	std::string base = server;
	// Trailing slashes are stripped, so a base B joins a path as B + "/x" whether the path is "x"
	// or "/x".
	while (!base.empty() && base.back() == '/')
		base.pop_back();
	if (pf::Launcher::schemeOf(url).empty())
	{
		// A path on the server; nothing that could leave it (no "//host", no control characters).
		if (url.compare(0, 2, "//") == 0)
			return std::string();
		for (char c : url)
		{
			if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
				return std::string();
		}
		return base + (url.empty() || url[0] == '/' ? "" : "/") + url;
	}
	// An absolute address counts only when it starts with the base and then continues with '/',
	// '?' or '#', so a host whose name merely begins with the server's name does not match.
	// Otherwise only the base itself is accepted.
	if (url.size() > base.size() && url.compare(0, base.size(), base) == 0)
	{
		const char next = url[base.size()];
		if (next == '/' || next == '?' || next == '#')
			return url;
	}
	return url == base ? url : std::string();
}

bool MainMenuFetches::isSchemeName(const std::string& scheme)
{
	// True only when schemeOf, given the name followed by "://", returns the whole name
	// lowercased, so a name holding characters that end a scheme early is refused.
	return !scheme.empty() && lang::string::tolower(scheme) == pf::Launcher::schemeOf(scheme + "://");
}

MainMenuFetches::Promotion MainMenuFetches::parsePromotion(const std::string& json)
{
	const util::JSONObject document(json.c_str());
	if (document.isNull())
		malformed();
	const char* timestamp = document.getString("timestamp");
	if (!timestamp)
		malformed();
	Promotion p;
	p.timestamp = timestamp;
	lang::Debug::printf("Native: Got main menu ad timestamp: %s\n", timestamp);
	const util::JSONObject media = document.getObject("media");
	// A non-positive item count yields a promotion with only a timestamp; only "item0" is read,
	// however large the count.
	const int count = media.getInt("itemCount", 0);
	lang::Debug::printf("Native: Ad item count: %d\n", count);
	if (count < 1)
		return p;
	const util::JSONObject item = media.getObject("item0");
	const char* image = item.getString("image");
	const char* link = item.getString("link");
	if (!image || !link)
		malformed();
	p.hasItem = true;
	p.link = link;
	const char* video = item.getString("video");
	p.video = video ? video : "";
	p.imageUrl = image;
	lang::Debug::printf("Native: Got main menu ad image url: %s\n", image);
	return p;
}

void MainMenuFetches::checkMainMenuAd(const std::string& url)
{
	lang::Debug::printf("Native: checkMainMenuAd()\n");
	const std::string address = resolve(m_server, url);
	if (address.empty())
	{
		LANG_LOG_WARNING(TAG, "No main menu ad fetched: %s", m_server.empty() ? "no promotion server is configured" : "the address is not on the promotion server");
		m_promotion.cancel();
		return;
	}
	// Copied so the job reads its own limits rather than this object's.
	const Limits limits = m_limits;
	m_promotion = lang::Job<Promotion>::start([address, limits](const lang::CancelToken& token) {
		lang::Debug::printf("Native: checkMainMenuAdProc()\n");
		const std::string body = fetch(address, limits.timeoutMs, limits.maxDocumentBytes, token);
		lang::Debug::printf("Native: Got main menu ad response: %s\n", shortened(body).c_str());
		Promotion p = parsePromotion(body);
		if (!p.hasItem)
			return p;
		if (!isWebAddress(p.link))
			throw lang::Exception(lang::Format("The main menu ad's link is not an http or https address"));
		if (!isWebAddress(p.imageUrl))
			throw lang::Exception(lang::Format("The main menu ad's image is not at an http or https address"));
		const std::string image = fetch(p.imageUrl, limits.timeoutMs, limits.maxImageBytes, token);
		p.image.assign(image.begin(), image.end());
		// A zero byte follows the image data and is part of the bytes later given to the image
		// decoder.
		p.image.push_back(0);
		return p;
	});
}

void MainMenuFetches::checkInstalledAppsOnline(const std::string& url)
{
	const std::string address = resolve(m_server, url);
	if (address.empty())
	{
		LANG_LOG_WARNING(TAG, "No game list fetched: %s", m_server.empty() ? "no promotion server is configured" : "the address is not on the promotion server");
		m_installedApps.cancel();
		return;
	}
	const Limits limits = m_limits;
	m_installedApps = lang::Job<std::string>::start([address, limits](const lang::CancelToken& token) {
		return fetch(address, limits.timeoutMs, limits.maxDocumentBytes, token);
	});
}

std::string MainMenuFetches::determineInstalledApps(const std::string& json)
{
	const util::JSONObject document(json.c_str());
	if (document.isNull())
		malformed();
	// Stored for finishInstalledApps to pass to the script. It is set before any game is checked,
	// so it changes even when parsing fails later.
	m_installedAppsTtl = document.getInt("ttl", 0);
	const int count = document.getInt("gameCount", 0);
	// A count above the limit makes the list malformed rather than clipped; a missing count gives
	// an empty list.
	if (count > m_limits.maxGames)
		malformed();
	pf::Launcher launcher;
	std::string result;
	for (int i = 0; i < count; ++i)
	{
		// Games are read as "game_0", "game_1" and so on up to the count; any missing entry or
		// field rejects the whole list.
		const util::JSONObject game = document.getObject(lang::Format("game_{0}", i).format().c_str());
		if (game.isNull())
			malformed();
		const char* name = game.getString("name");
		const char* scheme = game.getString("scheme");
		if (!name || !scheme)
			malformed();
		if (!isSchemeName(scheme))
		{
			LANG_LOG_WARNING(TAG, "The game list names a scheme that is not one; the game counts as not installed");
			continue;
		}
		// Result example: if games A and C of A, B and C are installed, the result is "A,C".
		if (launcher.canOpenProgram(std::string(scheme) + "://"))
		{
			if (!result.empty())
				result += ",";
			result += name;
		}
	}
	return result;
}

void MainMenuFetches::checkInstalledAppsOffline(const std::string& json)
{
	try
	{
		const std::string names = determineInstalledApps(json);
		m_game->call("setInstalledAppsOffline", names);
	}
	catch (const lua::LuaException&)
	{
		// A lua::LuaException, such as one from the script call, is passed on unchanged; only
		// other lang::Exception failures become a script error naming this method.
		throw;
	}
	catch (const lang::Exception& e)
	{
		lua::scriptError(m_game->luaState(), lang::Format("checkInstalledAppsOffline: {0}", std::string(e.what())));
	}
}

void MainMenuFetches::finishPromotion()
{
	if (!m_promotion.poll())
		return;
	if (m_promotion.failed())
	{
		LANG_LOG_WARNING(TAG, "The main menu ad fetch failed: %s", m_promotion.error().c_str());
		m_promotion.cancel();
		return;
	}
	const Promotion promotion = std::move(m_promotion.value());
	m_promotion.cancel();
	// The timestamp is recorded even when the promotion has no item.
	m_mainMenuAdTimestamp = promotion.timestamp;
	if (promotion.hasItem)
		createMainMenuAdImage(promotion);
}

void MainMenuFetches::createMainMenuAdImage(const Promotion& promotion)
{
	// The image's kind from its address's file name, else PNG.
	std::string path = promotion.imageUrl.substr(0, promotion.imageUrl.find_first_of("?#"));
	// The last '.' or '/' decides. A path ending in "ad.jpg" keeps ".jpg" when that format is
	// recognized, while "v1.0/ad" finds '/' last and falls back to PNG.
	const std::string::size_type dot = path.find_last_of("./");
	std::string name = std::string(IMAGE_NAME) + ".png";
	if (dot != std::string::npos && path[dot] == '.' && io::guessFileFormat(path) != io::FILEFORMAT_UNKNOWN)
		name = std::string(IMAGE_NAME) + path.substr(dot);

	lang::Ptr<gr::Image> image;
	try
	{
		io::ByteArrayInputStream in(promotion.image.data(), int(promotion.image.size()));
		image = m_context->createImage(in, name);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "The main menu ad's image does not decode; no ad: %s", e.what());
		// A decode failure only writes a log line; no sprite sheet is added and no script function
		// is called.
		return;
	}
	if (gr::Texture* texture = image->getTexture())
		texture->setName(IMAGE_NAME);
	const int width = image->width();
	const int height = image->height();
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
	// One sprite spans the whole image from (0, 0), with its last two values at half the width and
	// height, e.g. (150, 50) for a 300 by 100 image.
	sheet->createSprite(IMAGE_NAME, 0, 0, width, height, width / 2, height / 2);
	m_resources->addSpriteSheet(SHEET_NAME, sheet.get());
	m_game->call("openMainMenuAdPage", IMAGE_NAME, promotion.link, promotion.video, promotion.timestamp);
}

void MainMenuFetches::finishInstalledApps()
{
	if (!m_installedApps.poll())
		return;
	if (m_installedApps.failed())
	{
		LANG_LOG_WARNING(TAG, "The game list fetch failed: %s", m_installedApps.error().c_str());
		m_installedApps.cancel();
		return;
	}
	const std::string response = std::move(m_installedApps.value());
	m_installedApps.cancel();
	try
	{
		// Parse failures here are only logged, and the list is then not passed to the script.
		if (util::JSONObject(response.c_str()).isNull())
			malformed();
		const std::string names = determineInstalledApps(response);
		m_game->call("setInstalledApps", names, float(m_installedAppsTtl), response);
	}
	catch (const lang::Exception&)
	{
		LANG_LOG_WARNING(TAG, "Received an invalid game list JSON from the server");
	}
}

} // platform
