#ifndef TALLY_AGENT_TALLYFILECACHE_H
#define TALLY_AGENT_TALLYFILECACHE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tally
{
namespace agent
{

/**
 * A keyed cache of byte blocks on disk, one file per prefix: in the data
 * folder's "Caches/Tally", "tallyCache_<prefix>_<key>_<agent version>.archive"
 * (or with "" for the version when the entry outlives agent versions). Each
 * file is one checked record; a damaged one reads as missing and is set aside.
 */
class TallyFileCache : public lang::Object
{
public:
	/** Creates the shared instance for the key and agent version (once; later calls keep the first). */
	static lang::Ptr<TallyFileCache> createInstanceWithApiKey(const std::string& apiKey, const std::string& agentVersion);

	/** The shared instance, null before it is created. */
	static lang::Ptr<TallyFileCache> instance();

	/** Drops the shared instance. */
	static void resetInstance();

	TallyFileCache(const std::string& apiKey, const std::string& agentVersion);

	/** Writes the bytes under the prefix; the path, or "" when the write failed. */
	std::string save(const std::string& bytes, const std::string& prefix, bool forCurrentAgentVersion = true);

	/** The bytes kept under the prefix, none when missing or damaged. */
	std::optional<std::string> get(const std::string& prefix, bool forCurrentAgentVersion = true);

	/** Deletes the prefix's file; true when it is gone. */
	bool remove(const std::string& prefix, bool forCurrentAgentVersion = true);

	/** Deletes the whole cache folder. */
	void removeCache();

	std::string folder() const;
	std::string filePath(const std::string& prefix, bool forCurrentAgentVersion) const;

private:
	std::string m_apiKey;
	std::string m_agentVersion;
};

/**
 * The image cache: image blocks by 64-bit id in the file cache, at most
 * capacity of them, the least recently used going first. Its index lives
 * in the file-cache entry "imageCache" (not tied to the agent version).
 * Nothing in the program stores images; the report lists the ids it holds.
 */
class TallyImageCache : public lang::Object
{
public:
	/** The shared instance from the file cache's "imageCache" entry, or empty; once. */
	static lang::Ptr<TallyImageCache> createInstanceWithFileCache(const lang::Ptr<TallyFileCache>& cache);

	/** Drops the shared instance and creates it again. */
	static lang::Ptr<TallyImageCache> recreateInstanceWithFileCache(const lang::Ptr<TallyFileCache>& cache);

	/** The shared instance, null when none was created. */
	static lang::Ptr<TallyImageCache> instance();
	static void resetInstance();

	explicit TallyImageCache(const lang::Ptr<TallyFileCache>& cache);

	/** Keeps the image under the id (evicting the least recently used one when full); false when it could not be stored. */
	bool save(const std::string& image, int64_t imageId);

	/** The image of the id (now the most recently used), none when unknown or its file is gone. */
	std::optional<std::string> get(int64_t imageId);

	/** Forgets the id and deletes its file; true when the file cache removed it. */
	bool remove(int64_t imageId);

	void setAsMostRecentlyUsed(int64_t imageId);

	/** The ids held, in the index's order. */
	std::vector<int64_t> storedIds() const;

	int64_t cacheUpdateTimestamp() const { return m_cacheUpdateTimestamp; }
	int capacity() const { return m_capacity; }
	void setCapacity(int capacity) { m_capacity = capacity; }

	/** The index as archived ("index", "maxImageCached", "lru", "cacheUpdateTimestamp"). */
	std::string archive() const;

private:
	lang::Ptr<TallyFileCache> m_cache;
	std::map<int64_t, std::string> m_index;
	std::vector<int64_t> m_lru;
	int m_capacity;
	int64_t m_cacheUpdateTimestamp;

	bool unarchive(const std::string& text);
	void persist();
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYFILECACHE_H
