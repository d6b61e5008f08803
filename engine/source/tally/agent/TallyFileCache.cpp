/*
 * Two process-wide caches sit in never-destroyed slots under the library lock. The file cache
 * stores single byte blobs as one-record files in one folder, naming each by prefix, key hash and
 * agent version. The image cache, built on it, keeps images by id up to a capacity and evicts the
 * least recently used. Its index, order, capacity and timestamp are archived as JSON under one
 * file-cache entry, rewritten after each save, get and remove, and read back on construction.
 * Files that cannot be read or decoded are set aside and treated as absent.
 */
#include <tally/agent/TallyFileCache.h>
#include <tally/agent/Tally.h>
#include <tally/agent/TallyUtil.h>
#include "TallyFiles.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tally
{
namespace agent
{

namespace
{

struct Instances
{
	// shutdown sets both slots back to null through resetInstance; the next create call makes a
	// new object.
	lang::Ptr<TallyFileCache> files;
	lang::Ptr<TallyImageCache> images;
};

Instances& instances()
{
	static Instances* i = new Instances();
	return *i;
}

// The image cache's own archive is stored under this prefix, next to the images it indexes.
const char* const IMAGE_CACHE_ENTRY = "imageCache";

} // namespace

// --- file cache ---------------------------------------------------------------------------

lang::Ptr<TallyFileCache> TallyFileCache::createInstanceWithApiKey(const std::string& apiKey, const std::string& agentVersion)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Only the first call's key and version count; later calls return the same object until
	// resetInstance.
	if (!instances().files)
		instances().files = new TallyFileCache(apiKey, agentVersion);
	return instances().files;
}

lang::Ptr<TallyFileCache> TallyFileCache::instance()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return instances().files;
}

void TallyFileCache::resetInstance()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	instances().files = nullptr;
}

TallyFileCache::TallyFileCache(const std::string& apiKey, const std::string& agentVersion) :
	m_apiKey(apiKey),
	m_agentVersion(agentVersion)
{
}

std::string TallyFileCache::folder() const
{
	return TallyUtil::dataFolder() + "/Caches/Tally";
}

// Prefix "img" gives <folder>/tallyCache_img_<hash>_<version>.archive. Without
// forCurrentAgentVersion the version part is empty, so one file serves every agent version.
std::string TallyFileCache::filePath(const std::string& prefix, bool forCurrentAgentVersion) const
{
	// The key appears in the name only as its hash.
	return folder() + "/tallyCache_" + prefix + "_" + std::to_string(TallyUtil::stableHash(m_apiKey)) + "_" +
		(forCurrentAgentVersion ? m_agentVersion : std::string()) + ".archive";
}

std::string TallyFileCache::save(const std::string& bytes, const std::string& prefix, bool forCurrentAgentVersion)
{
	const std::string path = filePath(prefix, forCurrentAgentVersion);
	// On failure the empty string is returned instead of a path, and callers test for that.
	if (!files::writeAtomically(path, files::encodeRecords({bytes})))
	{
		TallyUtil::debugLog("TallyFileCache: object[%s] cannot be saved to disk", prefix.c_str());
		return std::string();
	}
	return path;
}

// A missing file gives nullopt. A read error sets the file aside as unreadable. A file that does
// not decode to exactly one record is set aside too, under the decoder's fault or "not one
// record".
std::optional<std::string> TallyFileCache::get(const std::string& prefix, bool forCurrentAgentVersion)
{
	const std::string path = filePath(prefix, forCurrentAgentVersion);
	bool failed = false;
	const std::optional<std::string> bytes = files::read(path, &failed);
	if (!bytes)
	{
		if (failed)
			files::setAside(path, "unreadable");
		return std::nullopt;
	}
	std::vector<std::string> records;
	std::string fault;
	if (!files::decodeRecords(*bytes, records, fault) || records.size() != 1)
	{
		files::setAside(path, fault.empty() ? "not one record" : fault);
		return std::nullopt;
	}
	return records[0];
}

bool TallyFileCache::remove(const std::string& prefix, bool forCurrentAgentVersion)
{
	return files::remove(filePath(prefix, forCurrentAgentVersion));
}

void TallyFileCache::removeCache()
{
	files::removeTree(folder());
}

// --- image cache --------------------------------------------------------------------------

lang::Ptr<TallyImageCache> TallyImageCache::createInstanceWithFileCache(const lang::Ptr<TallyFileCache>& cache)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Without a file cache nothing is created, and the caller gets the current slot, which may be
	// null.
	if (!instances().images && cache)
		instances().images = new TallyImageCache(cache);
	return instances().images;
}

lang::Ptr<TallyImageCache> TallyImageCache::recreateInstanceWithFileCache(const lang::Ptr<TallyFileCache>& cache)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Clearing the slot first forces a new cache, which reloads its archive from disk.
	instances().images = nullptr;
	return createInstanceWithFileCache(cache);
}

lang::Ptr<TallyImageCache> TallyImageCache::instance()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return instances().images;
}

void TallyImageCache::resetInstance()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	instances().images = nullptr;
}

TallyImageCache::TallyImageCache(const lang::Ptr<TallyFileCache>& cache) :
	m_cache(cache),
	m_capacity(Tally::MAX_IMAGES_CACHED),
	m_cacheUpdateTimestamp(0)
{
	// unarchive may fill part of the index before it fails, so a failed parse resets every field
	// to its default.
	if (const std::optional<std::string> archived = m_cache->get(IMAGE_CACHE_ENTRY, false))
	{
		if (!unarchive(*archived))
		{
			m_index.clear();
			m_lru.clear();
			m_capacity = Tally::MAX_IMAGES_CACHED;
			m_cacheUpdateTimestamp = 0;
		}
	}
}

bool TallyImageCache::save(const std::string& image, int64_t imageId)
{
	// Eviction happens only when a new id joins a full cache. With capacity 3 and ids 1, 2, 3 (1
	// least recent), saving 4 removes 1 first; saving 2 again evicts nothing.
	if (m_index.find(imageId) == m_index.end() && int(m_index.size()) >= m_capacity && !m_lru.empty())
	{
		const int64_t oldest = m_lru.front();
		TallyUtil::debugLog("TallyImageCache: full, remove oldest entry[%lld]", (long long)oldest);
		remove(oldest);
	}
	// Each image gets its own file, named from its id and not tied to an agent version.
	const std::string prefix = "tallyImage" + std::to_string(imageId);
	// A failed write leaves the index unchanged, though an eviction already made stays made.
	if (m_cache->save(image, prefix, false).empty())
		return false;
	m_index[imageId] = prefix;
	setAsMostRecentlyUsed(imageId);
	persist();
	return true;
}

std::optional<std::string> TallyImageCache::get(int64_t imageId)
{
	auto it = m_index.find(imageId);
	if (it == m_index.end())
		return std::nullopt;
	// Reading counts as use and moves the id to the most recent end.
	setAsMostRecentlyUsed(imageId);
	std::optional<std::string> image = m_cache->get(it->second, false);
	// An id whose file is gone or unreadable is dropped from the index and the order, so the next
	// get misses at once.
	if (!image)
	{
		m_index.erase(imageId);
		m_lru.erase(std::remove(m_lru.begin(), m_lru.end(), imageId), m_lru.end());
	}
	persist();
	return image;
}

bool TallyImageCache::remove(int64_t imageId)
{
	bool removed = false;
	auto it = m_index.find(imageId);
	if (it != m_index.end())
	{
		removed = m_cache->remove(it->second, false);
		m_index.erase(it);
	}
	// The id is taken out of the order even when the index had no entry for it.
	m_lru.erase(std::remove(m_lru.begin(), m_lru.end(), imageId), m_lru.end());
	persist();
	return removed;
}

void TallyImageCache::setAsMostRecentlyUsed(int64_t imageId)
{
	// m_lru runs from least to most recently used, and save evicts from its front.
	m_lru.erase(std::remove(m_lru.begin(), m_lru.end(), imageId), m_lru.end());
	m_lru.push_back(imageId);
}

std::vector<int64_t> TallyImageCache::storedIds() const
{
	std::vector<int64_t> ids;
	for (const auto& entry : m_index)
		ids.push_back(entry.first);
	return ids;
}

std::string TallyImageCache::archive() const
{
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
	cJSON* index = cJSON_CreateObject();
	for (const auto& entry : m_index)
		cJSON_AddItemToObject(index, std::to_string(entry.first).c_str(), cJSON_CreateString(entry.second.c_str()));
	cJSON_AddItemToObject(root.get(), "index", index);
	cJSON_AddItemToObject(root.get(), "maxImageCached", cJSON_CreateNumber(m_capacity));
	cJSON* lru = cJSON_CreateArray();
	for (int64_t id : m_lru)
		cJSON_AddItemToArray(lru, cJSON_CreateString(std::to_string(id).c_str()));
	cJSON_AddItemToObject(root.get(), "lru", lru);
	// The timestamp and the lru ids are written as decimal strings; the index keys are the ids as
	// text too.
	cJSON_AddItemToObject(root.get(), "cacheUpdateTimestamp", cJSON_CreateString(std::to_string(m_cacheUpdateTimestamp).c_str()));
	char* text = cJSON_PrintUnformatted(root.get());
	std::string out = text ? text : "";
	cJSON_free(text);
	return out;
}

bool TallyImageCache::unarchive(const std::string& text)
{
	// Parsed with an explicit length, so the text needs no terminator.
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
	if (!root || !cJSON_IsObject(root.get()))
		return false;
	const cJSON* index = cJSON_GetObjectItemCaseSensitive(root.get(), "index");
	const cJSON* capacity = cJSON_GetObjectItemCaseSensitive(root.get(), "maxImageCached");
	const cJSON* lru = cJSON_GetObjectItemCaseSensitive(root.get(), "lru");
	const cJSON* stamp = cJSON_GetObjectItemCaseSensitive(root.get(), "cacheUpdateTimestamp");
	if (!cJSON_IsObject(index) || !cJSON_IsNumber(capacity) || !cJSON_IsArray(lru) || !cJSON_IsString(stamp))
		return false;
	// Accepts only a whole decimal string in long long range: "12" passes, while "12a", "" and
	// out-of-range values fail.
	auto number = [](const char* text, int64_t* out) {
		if (!text || !*text)
			return false;
		char* end = nullptr;
		errno = 0;
		const long long v = std::strtoll(text, &end, 10);
		if (errno != 0 || *end != 0)
			return false;
		*out = v;
		return true;
	};
	for (const cJSON* e = index->child; e; e = e->next)
	{
		int64_t id;
		// The entry's name becomes part of a file name in the cache folder: a
		// path (a "/", written "\/" in JSON) would lead out of it.
		if (!number(e->string, &id) || !cJSON_IsString(e) || !e->valuestring || std::strchr(e->valuestring, '/'))
			return false;
		// A repeated id keeps the last name given for it.
		m_index[id] = e->valuestring;
	}
	for (const cJSON* e = lru->child; e; e = e->next)
	{
		int64_t id;
		if (!cJSON_IsString(e) || !number(e->valuestring, &id))
			return false;
		m_lru.push_back(id);
	}
	// Capacity must lie between 1 and 1,000,000; a fraction such as 2.5 passes and is cut to 2.
	if (!number(stamp->valuestring, &m_cacheUpdateTimestamp) || capacity->valuedouble < 1 || capacity->valuedouble > 1e6)
		return false;
	m_capacity = int(capacity->valuedouble);
	return true;
}

void TallyImageCache::persist()
{
	// now() is in seconds, so this floors it to whole milliseconds: 12.3456 s becomes 12345.
	m_cacheUpdateTimestamp = int64_t(std::floor(TallyUtil::now() * 1000.0));
	// A failed save is ignored; the in-memory index stays ahead of the disk copy until the next
	// persist.
	m_cache->save(archive(), IMAGE_CACHE_ENTRY, false);
}

} // agent
} // tally
