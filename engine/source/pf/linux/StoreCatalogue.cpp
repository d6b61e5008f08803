/*
 * Loads the store catalogue, a JSON file of products and store pages. The copy in the documents
 * root is used when it exists, else the bundle's. parse reads each entry on its own: an entry that
 * fails, or whose id is listed twice, is refused with a message, and the rest are kept. current
 * caches the parsed catalogue by the file's Stamp and parses again only when that Stamp changes.
 */
#include <pf/detail/DataFiles.h>
#include <pf/detail/StoreCatalogue.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace pf
{
namespace detail
{

namespace
{

const char* const TAG = "Store";
const size_t MAX_TEXT = 4096;
const size_t MAX_ID = 255;
const size_t MAX_ENTRIES = 10000;

// Gives the prefix of an entry's messages; for example, ("products", 3) gives "products[3]: ".
std::string entryName(const char* list, int index)
{
	return std::string(list) + "[" + std::to_string(index) + "]: ";
}

/** What identifies one version of a file. */
struct Stamp
{
	std::string path;
	bool exists = false;
	int64_t time = 0;
	int64_t size = 0;
	uint64_t inode = 0;

	bool operator==(const Stamp& o) const
	{
		return path == o.path && exists == o.exists && time == o.time && size == o.size && inode == o.inode;
	}
};

Stamp stampOf(const std::string& path)
{
	Stamp s;
	s.path = path;
	struct stat st;
	if (stat(path.c_str(), &st) == 0)
	{
		s.exists = true;
		// Nanoseconds since the epoch; 2 s and 5 ns give 2000000005.
		s.time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
		s.size = int64_t(st.st_size);
		s.inode = uint64_t(st.st_ino);
	}
	return s;
}

StoreCatalogue::Product readProduct(const JSONFields& fields, const cJSON* entry, const std::string& where)
{
	if (!cJSON_IsObject(entry))
		fields.fail(where, "must be an object");
	StoreCatalogue::Product p;
	p.id = fields.text(entry, "id", where, MAX_ID, true);
	if (p.id.empty())
		fields.fail(where, "\"id\" is empty");
	p.title = fields.text(entry, "title", where, MAX_TEXT, true);
	p.description = fields.text(entry, "description", where, MAX_TEXT, false);
	p.price = fields.text(entry, "price", where, MAX_TEXT, true);
	p.consumable = fields.boolean(entry, "consumable", where, false);
	// A product without an outcome is taken as "purchased".
	const std::string outcome = fields.text(entry, "outcome", where, 32, false, "purchased");
	if (outcome == "purchased")
		p.outcome = StoreCatalogue::OUTCOME_PURCHASED;
	else if (outcome == "failed")
		p.outcome = StoreCatalogue::OUTCOME_FAILED;
	else if (outcome == "cancelled")
		p.outcome = StoreCatalogue::OUTCOME_CANCELLED;
	else if (outcome == "deferred")
		p.outcome = StoreCatalogue::OUTCOME_DEFERRED;
	else
		fields.fail(where, "\"outcome\" must be \"purchased\", \"failed\", \"cancelled\" or \"deferred\"");
	p.error = int(fields.integer(entry, "error", where, 0, 0x7fffffff, false, 0));
	// The check is on presence alone, so even "error":0 is refused outside a "failed" outcome.
	if (p.outcome != StoreCatalogue::OUTCOME_FAILED && cJSON_GetObjectItemCaseSensitive(entry, "error"))
		fields.fail(where, "\"error\" belongs to a \"failed\" outcome only");
	return p;
}

StoreCatalogue::Page readPage(const JSONFields& fields, const cJSON* entry, const std::string& where)
{
	if (!cJSON_IsObject(entry))
		fields.fail(where, "must be an object");
	StoreCatalogue::Page page;
	// The range stops at 2^53, up to which every integer is exact as a double.
	page.id = fields.integer(entry, "id", where, 1, int64_t(1) << 53, true);
	page.title = fields.text(entry, "title", where, MAX_TEXT, true);
	page.price = fields.text(entry, "price", where, MAX_TEXT, true);
	return page;
}

} // namespace

const char* const StoreCatalogue::FILE_NAME = "store-catalogue.json";
const size_t StoreCatalogue::MAX_FILE_SIZE = 1 << 20;

// Linear search that returns the first match. parse drops every duplicated id, so at most one
// entry can match.
const StoreCatalogue::Product* StoreCatalogue::findProduct(const std::string& id) const
{
	for (const Product& p : products)
	{
		if (p.id == id)
			return &p;
	}
	return nullptr;
}

const StoreCatalogue::Page* StoreCatalogue::findPage(int64_t id) const
{
	for (const Page& p : pages)
	{
		if (p.id == id)
			return &p;
	}
	return nullptr;
}

StoreCatalogue StoreCatalogue::parse(const std::string& text, const std::string& fileName, std::vector<std::string>* refused)
{
	JSONFields fields(fileName);
	const cJSON* root = fields.parseObject(text);
	StoreCatalogue catalogue;
	catalogue.paymentsAllowed = fields.boolean(root, "paymentsAllowed", "", true);
	std::vector<std::string> problems;

	// First all ids are counted, then the entries are read, so every entry that shares an id is
	// refused, the first one included.
	if (const cJSON* list = fields.array(root, "products", "", MAX_ENTRIES))
	{
		// An identifier listed twice is refused with all its entries: which one
		// holds the product's kind and outcome cannot be told.
		std::map<std::string, int> listed;
		for (const cJSON* entry = list->child; entry; entry = entry->next)
		{
			// The count reads the raw JSON. An entry that fails for other reasons still counts, so
			// its valid twin is refused too.
			const cJSON* id = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "id") : nullptr;
			if (cJSON_IsString(id) && id->valuestring)
				++listed[id->valuestring];
		}
		int index = 0;
		for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
		{
			const std::string where = entryName("products", index);
			try
			{
				catalogue.products.push_back(readProduct(fields, entry, where));
				if (listed[catalogue.products.back().id] > 1)
				{
					catalogue.products.pop_back();
					fields.fail(where, "\"id\" is listed twice");
				}
			}
			catch (const std::exception& e)
			{
				// A refused entry is recorded and the loop goes on to the next one.
				problems.push_back(e.what());
			}
		}
	}

	if (const cJSON* list = fields.array(root, "storeItems", "", MAX_ENTRIES))
	{
		std::map<int64_t, int> listed;
		for (const cJSON* entry = list->child; entry; entry = entry->next)
		{
			const cJSON* id = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "id") : nullptr;
			// Only an id that reads as a page's id counts: 1.5 is no second 1.
			if (cJSON_IsNumber(id) && id->valuedouble >= 1 && id->valuedouble <= double(int64_t(1) << 53) &&
				id->valuedouble == std::floor(id->valuedouble))
				++listed[int64_t(id->valuedouble)];
		}
		int index = 0;
		for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
		{
			const std::string where = entryName("storeItems", index);
			try
			{
				catalogue.pages.push_back(readPage(fields, entry, where));
				// This is the same count check as for products, keyed by the page's numeric id.
				if (listed[catalogue.pages.back().id] > 1)
				{
					catalogue.pages.pop_back();
					fields.fail(where, "\"id\" is listed twice");
				}
			}
			catch (const std::exception& e)
			{
				problems.push_back(e.what());
			}
		}
	}
	// refused is overwritten, with an empty list when nothing was refused.
	if (refused)
		*refused = problems;
	return catalogue;
}

std::shared_ptr<const StoreCatalogue> StoreCatalogue::current()
{
	static std::mutex mutex;
	static Stamp lastStamp;
	static bool loaded = false;
	static std::shared_ptr<const StoreCatalogue> last;

	// Both files are stat'ed before the lock is taken. Only the comparison and the reload are
	// serialized.
	const std::string documents = documentsFilePath(FILE_NAME);
	Stamp stamp = stampOf(documents);
	if (!stamp.exists)
		stamp = stampOf(bundleFilePath(FILE_NAME));

	std::lock_guard<std::mutex> lock(mutex);
	// A null result is cached too, so a missing or broken file is logged once per change rather
	// than on every call.
	if (loaded && stamp == lastStamp)
		return last;
	loaded = true;
	lastStamp = stamp;
	last.reset();
	if (!stamp.exists)
	{
		LANG_LOG_INFO(TAG, "No store catalogue (%s): purchases are disabled", FILE_NAME);
		return last;
	}
	try
	{
		std::string text;
		// When readDataFile fails, the result is null and nothing more is logged here.
		if (!readDataFile(stamp.path, MAX_FILE_SIZE, &text))
			return last;
		std::vector<std::string> refused;
		// The catalogue is held as const behind a shared_ptr, so a caller still holding an older
		// one keeps it valid when last is replaced.
		last = std::make_shared<const StoreCatalogue>(parse(text, stamp.path, &refused));
		for (const std::string& problem : refused)
			LANG_LOG_WARNING(TAG, "A store catalogue entry is refused, the others are used: %s", problem.c_str());
	}
	catch (const std::exception& e)
	{
		// This catches what parse throws for the whole file, such as text that is not a JSON
		// object. Purchases then stay disabled until the file changes.
		LANG_LOG_ERROR(TAG, "The store catalogue is not usable, purchases are disabled: %s", e.what());
	}
	return last;
}

} // detail
} // pf
