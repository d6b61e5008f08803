#include <pf/detail/DataFiles.h>
#include <pf/detail/StoreLedger.h>
#include <io/AtomicFile.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Throwable.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pf
{
namespace detail
{

namespace
{

const char* const TAG = "Store";
const size_t MAX_ID = 255;
const size_t MAX_TRANSACTION = 64;
const int MAX_QUANTITY = 1000000;

// The file nests three levels deep (the ledger, a list, a record); the JSON
// reader refuses what nests deeper than its limit.
static_assert(CJSON_NESTING_LIMIT >= 3, "the JSON reader must read a ledger's three levels");

const char* const STATE_PENDING = "pending";
const char* const STATE_PURCHASED = "purchased";

/**
 * What finishing a pending record may add to the file: the kind it lacks (or
 * "true" becoming "false"), its state becoming "purchased", and one list
 * separator, since a record moved from the end of "pending" behind other
 * purchases is written ",\n{...}" where it was "\n{...}".
 */
const size_t FINISHING_GROWTH = sizeof(",\"consumable\":false") - 1 + sizeof("purchased") - sizeof("pending") + 1;

/** The problems a reading describes at most; the rest are counted. */
const size_t MAX_PROBLEMS = 20;

/**
 * While the reader looks for the records of a damaged text, it may parse
 * this many bytes per byte of text over again (inside damaged records and
 * objects that are not records); past that it moves on behind each failure,
 * so that no text takes more than linear time. A failed parse is charged up
 * to the first unescaped quote at or behind the place the JSON reader names
 * (or the end of the text): a string it could not read was scanned that far,
 * although the failure is named near the string's start, so the charge
 * covers every byte the reader looked at.
 */
const size_t RECOVERY_WORK_PER_BYTE = 32;

struct JSONDeleter
{
	void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JSONPtr = std::unique_ptr<cJSON, JSONDeleter>;

/** The problems of one reading, the first MAX_PROBLEMS in words. */
class Problems
{
public:
	void add(const std::string& problem)
	{
		if (m_problems.size() < MAX_PROBLEMS)
			m_problems.push_back(problem);
		else
			++m_more;
	}
	std::vector<std::string> list(const std::string& fileName) const
	{
		std::vector<std::string> out = m_problems;
		if (m_more > 0)
			out.push_back(fileName + ": " + std::to_string(m_more) + " more problems");
		return out;
	}
	bool empty() const { return m_problems.empty(); }

private:
	std::vector<std::string> m_problems;
	size_t m_more = 0;
};

/** One record as the file holds it. @exception lang::Exception naming the entry and the member at fault. */
StoreLedger::Transaction readEntry(const JSONFields& fields, const cJSON* entry, const std::string& where,
	Problems* problems)
{
	if (!cJSON_IsObject(entry))
		fields.fail(where, "must be an object");
	StoreLedger::Transaction t;
	t.transaction = fields.text(entry, "transaction", where, MAX_TRANSACTION, true);
	if (t.transaction.empty())
		fields.fail(where, "\"transaction\" is empty");
	t.product = fields.text(entry, "product", where, MAX_ID, true);
	if (t.product.empty())
		fields.fail(where, "\"product\" is empty");
	t.quantity = int(fields.integer(entry, "quantity", where, 1, MAX_QUANTITY, false, 1));
	if (cJSON_GetObjectItemCaseSensitive(entry, "consumable"))
	{
		// A kind that does not read costs the kind, not the purchase.
		try
		{
			t.kind = fields.boolean(entry, "consumable", where, false) ? StoreLedger::KIND_CONSUMABLE
																	   : StoreLedger::KIND_NON_CONSUMABLE;
		}
		catch (const std::exception& e)
		{
			if (problems)
				problems->add(std::string(e.what()) + " (its kind is taken as unknown)");
		}
	}
	return t;
}

/** Where a record was found: in one of the ledger's lists, or in no list. */
enum Place
{
	PLACE_PURCHASES,
	PLACE_PENDING,
	PLACE_HELD,
	PLACE_NONE,
};

const char* placeName(Place place)
{
	switch (place)
	{
	case PLACE_PURCHASES:
		return "purchases";
	case PLACE_PENDING:
		return "pending";
	case PLACE_HELD:
		return "held";
	case PLACE_NONE:
		break;
	}
	return "";
}

/** A member name as a log line shows it: at most 64 bytes, control characters as "?". */
std::string shownName(const char* name)
{
	std::string shown = name ? std::string(name).substr(0, 64) : std::string();
	for (char& c : shown)
	{
		if (static_cast<unsigned char>(c) < 0x20)
			c = '?';
	}
	return "\"" + shown + "\"";
}

/**
 * Collects the records of one reading: no transaction twice, at most
 * MAX_RECORDS, each in the list its state names.
 */
class Reading
{
public:
	Reading(const JSONFields& fields, StoreLedger& ledger, Problems& problems) :
		m_fields(fields),
		m_ledger(ledger),
		m_problems(problems)
	{
	}

	/**
	 * Whether a record's own state must agree with the list it sits in:
	 * only in a ledger whose layout is whole. Where a list's name is damaged
	 * or missing, or a member is unknown, lists may have run together or
	 * been renamed, and a record goes by its own state.
	 */
	void setListsTell(bool tell) { m_listsTell = tell; }

	/**
	 * Takes a record found at place. listTells: the list's name was read
	 * intact with nothing damaged between it and the record, so a record
	 * without a state of its own takes the list's. False when the record
	 * does not read.
	 */
	bool take(const cJSON* entry, Place place, const std::string& where, bool listTells)
	{
		try
		{
			const StoreLedger::Transaction t = readEntry(m_fields, entry, where, &m_problems);
			if (m_transactions.count(t.transaction))
				m_fields.fail(where, "\"transaction\" is listed twice");
			if (m_ledger.purchases.size() + m_ledger.pending.size() + m_ledger.held.size() >= StoreLedger::MAX_RECORDS)
			{
				++m_overflow;
				return true;
			}
			m_transactions.insert(t.transaction);
			listOf(entry, place, listTells, where).push_back(t);
			return true;
		}
		catch (const std::exception& e)
		{
			m_problems.add(e.what());
			return false;
		}
	}

	/** Sets the counter behind every transaction read, and reports the records past the limit. */
	void finish()
	{
		// A counter behind the identifiers in use would hand one out twice.
		for (const std::string& t : m_transactions)
		{
			char* end = nullptr;
			const unsigned long long n = std::strtoull(t.c_str(), &end, 10);
			if (end && *end == '\0' && n >= m_ledger.nextTransaction && n < StoreLedger::MAX_NEXT_TRANSACTION)
				m_ledger.nextTransaction = n + 1;
		}
		if (m_overflow > 0)
		{
			m_problems.add(lang::Format("{0}: {1} records past the first {2} are left out", m_fields.fileName(),
				std::to_string(m_overflow), std::to_string(StoreLedger::MAX_RECORDS))
							   .format());
		}
	}

private:
	const JSONFields& m_fields;
	StoreLedger& m_ledger;
	Problems& m_problems;
	std::set<std::string> m_transactions;
	size_t m_overflow = 0;
	bool m_listsTell = false;

	/**
	 * The list of a record by its state: its own "state" when it has one,
	 * else the list it sits in when that list tells. A record whose state
	 * cannot be told is held back, never taken for pending (granted again)
	 * nor for a purchase (a payment never granted, or restored for nothing).
	 */
	std::vector<StoreLedger::Transaction>& listOf(const cJSON* entry, Place place, bool listTells, const std::string& where)
	{
		if (place == PLACE_HELD)
			return m_ledger.held;
		const cJSON* state = cJSON_GetObjectItemCaseSensitive(entry, "state");
		const bool listed = m_listsTell && place != PLACE_NONE;
		std::string problem;
		if (!state)
		{
			if (listTells && (place == PLACE_PURCHASES || place == PLACE_PENDING))
				return place == PLACE_PENDING ? m_ledger.pending : m_ledger.purchases;
			problem = "it has no \"state\", and the ledger's lists do not tell it";
		}
		else if (!cJSON_IsString(state) || !state->valuestring ||
			(std::strcmp(state->valuestring, STATE_PENDING) != 0 && std::strcmp(state->valuestring, STATE_PURCHASED) != 0))
		{
			problem = "\"state\" is neither \"pending\" nor \"purchased\"";
		}
		else
		{
			const Place stated = std::strcmp(state->valuestring, STATE_PENDING) == 0 ? PLACE_PENDING : PLACE_PURCHASES;
			if (!listed || stated == place)
				return stated == PLACE_PENDING ? m_ledger.pending : m_ledger.purchases;
			problem = std::string("\"state\" is \"") + state->valuestring + "\" in the list \"" + placeName(place) + "\"";
		}
		m_problems.add(m_fields.fileName() + ": " + where + problem + ": whether it is pending or purchased cannot be told, it is held back");
		return m_ledger.held;
	}
};

/** tells: the list's name is given once, so its records without a state take the list's. */
void readList(const JSONFields& fields, const cJSON* root, const char* name, Place place, bool tells,
	Reading& reading, Problems& problems)
{
	const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, name);
	if (!list)
		return;
	if (!cJSON_IsArray(list))
	{
		try
		{
			fields.array(root, name, "", StoreLedger::MAX_RECORDS);
		}
		catch (const std::exception& e)
		{
			problems.add(e.what());
		}
		return;
	}
	int index = 0;
	for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
		reading.take(entry, place, std::string(name) + "[" + std::to_string(index) + "]: ", tells);
}

/** Whether the object looks like a record: it names a transaction or a product. */
bool isRecord(const cJSON* object)
{
	return cJSON_IsObject(object) && (cJSON_GetObjectItemCaseSensitive(object, "transaction") || cJSON_GetObjectItemCaseSensitive(object, "product"));
}

/**
 * Reads the members of a ledger that is valid JSON: the counter and the
 * lists, each at most once, and "purchases" and "pending" both present
 * make the layout whole; anything else is a problem, and the records of a
 * member the reader does not know (a list whose name was damaged), or of a
 * list given twice, are read all the same, in no list. A list whose name
 * is given once tells its records without a state, whole layout or not.
 */
void readMembers(const JSONFields& fields, const cJSON* root, StoreLedger& ledger, Reading& reading,
	Problems& problems)
{
	const char* const names[] = {"nextTransaction", "purchases", "pending", "held"};
	bool seen[4] = {false, false, false, false};
	bool twice[4] = {false, false, false, false};
	std::vector<const cJSON*> strays;
	for (const cJSON* member = root->child; member; member = member->next)
	{
		int known = -1;
		for (int i = 0; i < 4; ++i)
		{
			if (member->string && std::strcmp(member->string, names[i]) == 0)
				known = i;
		}
		if (known >= 0 && !seen[known])
		{
			seen[known] = true;
			continue;
		}
		if (known >= 0)
			twice[known] = true;
		problems.add(fields.fileName() + ": " + shownName(member->string) +
			(known >= 0 ? " is given twice" : " is a member the reader does not know"));
		strays.push_back(member);
	}
	for (int i = 1; i <= 2; ++i)
	{
		if (!seen[i])
			problems.add(fields.fileName() + ": the list \"" + names[i] + "\" is missing");
	}
	reading.setListsTell(strays.empty() && seen[1] && seen[2]);

	try
	{
		ledger.nextTransaction =
			uint64_t(fields.integer(root, "nextTransaction", "", 1, int64_t(StoreLedger::MAX_NEXT_TRANSACTION), false, 1));
	}
	catch (const std::exception& e)
	{
		// The records still give a counter that hands out no number twice.
		problems.add(e.what());
	}
	readList(fields, root, "purchases", PLACE_PURCHASES, !twice[1], reading, problems);
	readList(fields, root, "pending", PLACE_PENDING, !twice[2], reading, problems);
	readList(fields, root, "held", PLACE_HELD, false, reading, problems);
	for (const cJSON* member : strays)
	{
		const std::string name = shownName(member->string);
		if (isRecord(member))
			reading.take(member, PLACE_NONE, name + ": ", false);
		int index = 0;
		for (const cJSON* entry = cJSON_IsArray(member) ? member->child : nullptr; entry; entry = entry->next, ++index)
		{
			if (isRecord(entry))
				reading.take(entry, PLACE_NONE, name + "[" + std::to_string(index) + "]: ", false);
		}
	}
}

/**
 * Where the JSON reader stops looking for the end of a string read from
 * `at`: the first quote at or after it that no backslash escapes, else limit.
 */
size_t stringScanEnd(const std::string& text, size_t at, size_t limit)
{
	const char* const base = text.data();
	size_t from = at;
	while (from < limit)
	{
		const void* found = std::memchr(base + from, '"', limit - from);
		if (!found)
			break;
		// Escaped when an odd run of backslashes stands before it.
		const size_t quote = size_t(static_cast<const char*>(found) - base);
		size_t backslashes = 0;
		while (quote - backslashes > at && base[quote - backslashes - 1] == '\\')
			++backslashes;
		if (backslashes % 2 == 0)
			return quote;
		from = quote + 1;
	}
	return limit;
}

/** Skips white space from at. */
size_t skipSpace(const std::string& text, size_t at)
{
	while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
		++at;
	return at;
}

/**
 * When text holds the member name (quoted) at `at`, followed by a colon: the
 * position after the colon and the space behind it; else npos.
 */
size_t memberValue(const std::string& text, size_t at, const char* name)
{
	const std::string quoted = std::string("\"") + name + "\"";
	if (text.compare(at, quoted.size(), quoted) != 0)
		return std::string::npos;
	at = skipSpace(text, at + quoted.size());
	if (at >= text.size() || text[at] != ':')
		return std::string::npos;
	return skipSpace(text, at + 1);
}

/**
 * Reads the records of a text that is not valid JSON as a whole (damaged in
 * places, cut short). It walks the text in order: each object that still
 * parses is a record when it has a "transaction" or "product" member
 * (valid or not, the walk goes on behind it); other objects (the ledger
 * itself, when only its end is damaged) are walked into. A quote inside a
 * JSON text is escaped, so every record that was not hit is found again
 * behind a damaged one. A NUL byte never belongs to a JSON text: no object
 * is parsed across one.
 *
 * A record with a state goes by its own. One without takes the state of
 * the list whose name was read intact before it, when nothing but records
 * that read, commas and white space lies between them: damage in between
 * (bytes that are no record, a record that does not read) may have cost
 * the name of a list that began there, so a record behind it that no
 * intact name tells is held back. A record behind "held" stays held.
 */
void recover(const std::string& text, const JSONFields& fields, StoreLedger& ledger, Reading& reading,
	Problems& problems)
{
	const char* const base = text.c_str();
	const size_t size = text.size();
	size_t budget = RECOVERY_WORK_PER_BYTE * size + 4096;
	bool counterRead = false;
	Place current = PLACE_NONE;
	// Whether the current list's name still tells the records that follow.
	bool told = false;
	int index = 0;
	size_t nul = text.find('\0');
	size_t scanFrom = std::string::npos;
	size_t scanLimit = 0;
	size_t scanEnd = 0;
	size_t at = 0;
	while (at < size)
	{
		const char c = text[at];
		if (c == '"')
		{
			size_t value = std::string::npos;
			bool listed = false;
			for (Place place : {PLACE_PURCHASES, PLACE_PENDING, PLACE_HELD})
			{
				if ((value = memberValue(text, at, placeName(place))) != std::string::npos && value < size && text[value] == '[')
				{
					current = place;
					told = true;
					index = 0;
					at = value + 1;
					listed = true;
					break;
				}
			}
			if (listed)
				continue;
			told = false;
			if (!counterRead && (value = memberValue(text, at, "nextTransaction")) != std::string::npos)
			{
				counterRead = true;
				char* end = nullptr;
				const double n = std::strtod(base + value, &end);
				if (end != base + value && n >= 1 && n <= double(StoreLedger::MAX_NEXT_TRANSACTION) && n == double(uint64_t(n)))
					ledger.nextTransaction = uint64_t(n);
				else
					problems.add(fields.fileName() + ": \"nextTransaction\" does not read");
				at = value;
				continue;
			}
			++at;
			continue;
		}
		if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
		{
			++at;
			continue;
		}
		if (c != '{' || at + 1 >= size || text[at + 1] != '"')
		{
			told = false;
			++at;
			continue;
		}
		if (nul != std::string::npos && nul < at)
			nul = text.find('\0', at);
		const size_t limit = nul == std::string::npos ? size : nul;
		const char* end = nullptr;
		JSONPtr object(cJSON_ParseWithLengthOpts(base + at, limit - at, &end, 0));
		const size_t reported = end && end > base + at ? size_t(end - (base + at)) : 1;
		// A failure inside a string is reported near the string's start, but
		// the reader scanned on to the string's end (or the limit): that is
		// charged, and skipped when the budget is spent. No record begins
		// inside that stretch, but one may begin with its "{" just before the
		// quote that ends it.
		size_t work = reported;
		size_t skip = reported;
		if (!object)
		{
			// Objects nested around one string all fail at it: it is scanned once.
			if (at + reported != scanFrom || limit != scanLimit)
			{
				scanFrom = at + reported;
				scanLimit = limit;
				scanEnd = stringScanEnd(text, scanFrom, limit);
			}
			work = std::max(reported, scanEnd - at);
			skip = work > reported && text[at + work - 1] == '{' ? work - 1 : work;
		}
		if (object && isRecord(object.get()))
		{
			const std::string name = current == PLACE_NONE ? "records" : placeName(current);
			if (!reading.take(object.get(), current, name + "[" + std::to_string(index++) + "]: ", told))
				told = false;
			at += work;
			continue;
		}
		told = false;
		if (budget >= work)
		{
			budget -= work;
			++at;
		}
		else
			at += skip;
	}
}

/** A record as the file holds it; state null: none written (a record held back). */
util::JSONValue entryValue(const StoreLedger::Transaction& t, const char* state)
{
	util::JSONValue entry = util::JSONValue::dictionary();
	entry.set("transaction", t.transaction);
	entry.set("product", t.product);
	entry.set("quantity", t.quantity);
	if (t.kind != StoreLedger::KIND_UNKNOWN)
		entry.set("consumable", t.kind == StoreLedger::KIND_CONSUMABLE);
	if (state)
		entry.set("state", std::string(state));
	return entry;
}

void appendList(const char* name, const std::vector<StoreLedger::Transaction>& list, const char* state, std::string& out)
{
	out += '"';
	out += name;
	out += "\":[";
	bool first = true;
	for (const StoreLedger::Transaction& t : list)
	{
		out += first ? "\n" : ",\n";
		first = false;
		util::dictionaryToJSON(entryValue(t, state), out);
	}
	out += "\n]";
}

} // namespace

const char* const StoreLedger::FILE_NAME = "store-ledger.json";
const size_t StoreLedger::MAX_FILE_SIZE = 16 << 20;
const size_t StoreLedger::MAX_RECORDS = 100000;
const uint64_t StoreLedger::MAX_NEXT_TRANSACTION = uint64_t(1) << 52;

const StoreLedger::Transaction* StoreLedger::findPending(const std::string& transaction) const
{
	for (const Transaction& t : pending)
	{
		if (t.transaction == transaction)
			return &t;
	}
	return nullptr;
}

bool StoreLedger::removePending(const std::string& transaction)
{
	for (auto it = pending.begin(); it != pending.end(); ++it)
	{
		if (it->transaction == transaction)
		{
			pending.erase(it);
			return true;
		}
	}
	return false;
}

std::string StoreLedger::refusal(const Transaction& t)
{
	// The record goes through the writer and the reader: what they disagree
	// on (a NUL byte that the reader would cut off) is refused as well.
	try
	{
		JSONFields fields(FILE_NAME);
		const cJSON* entry = fields.parseObject(util::dictionaryToJSON(entryValue(t, STATE_PENDING)));
		const Transaction read = readEntry(fields, entry, "", nullptr);
		if (read.transaction != t.transaction || read.product != t.product || read.quantity != t.quantity ||
			read.kind != t.kind)
			fields.fail("", "the record does not read back as written");
		return std::string();
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
}

StoreLedger::Refusal StoreLedger::addPending(const std::string& product, int quantity, Kind kind, Transaction* added,
	std::string* why)
{
	if (!hasNumbersLeft())
	{
		*why = "every transaction number has been used";
		return REFUSED_FULL;
	}
	if (purchases.size() + pending.size() + held.size() >= MAX_RECORDS)
	{
		*why = "the ledger holds " + std::to_string(MAX_RECORDS) + " records, as many as it can";
		return REFUSED_FULL;
	}
	Transaction t;
	t.transaction = std::to_string(nextTransaction);
	t.product = product;
	t.quantity = quantity;
	t.kind = kind;
	*why = refusal(t);
	if (!why->empty())
		return REFUSED_RECORD;
	for (const std::vector<Transaction>* list : {&purchases, &pending, &held})
	{
		for (const Transaction& other : *list)
		{
			if (other.transaction == t.transaction)
			{
				*why = "transaction " + t.transaction + " is in use";
				return REFUSED_FULL;
			}
		}
	}
	StoreLedger grown = *this;
	++grown.nextTransaction;
	grown.pending.push_back(t);
	// Finishing the pending records may give each its kind and a separator.
	if (grown.toText().size() + FINISHING_GROWTH * grown.pending.size() > MAX_FILE_SIZE)
	{
		*why = "the ledger would grow past " + std::to_string(MAX_FILE_SIZE) + " bytes";
		return REFUSED_FULL;
	}
	*this = std::move(grown);
	*added = t;
	return ACCEPTED;
}

std::string StoreLedger::toText() const
{
	std::string out = "{\"nextTransaction\":" + std::to_string(nextTransaction) + ",\n";
	appendList("purchases", purchases, STATE_PURCHASED, out);
	out += ",\n";
	appendList("pending", pending, STATE_PENDING, out);
	if (!held.empty())
	{
		out += ",\n";
		appendList("held", held, nullptr, out);
	}
	out += "}\n";
	return out;
}

StoreLedger StoreLedger::parse(const std::string& text, const std::string& fileName, std::vector<std::string>* dropped)
{
	Problems problems;
	JSONFields fields(fileName);
	StoreLedger ledger;
	Reading reading(fields, ledger, problems);
	const cJSON* root = nullptr;
	std::string damage;
	try
	{
		root = fields.parseObject(text);
	}
	catch (const std::exception& e)
	{
		damage = e.what();
	}
	if (root)
		readMembers(fields, root, ledger, reading, problems);
	else
	{
		// A text that is one JSON value as a whole, but no object, is no ledger;
		// otherwise (a value followed by more, such as a ledger whose first byte
		// was overwritten) the records that still read are kept.
		const char* end = nullptr;
		JSONPtr whole(cJSON_ParseWithOpts(text.c_str(), &end, 1));
		if (whole && end == text.c_str() + text.size() && !cJSON_IsObject(whole.get()))
			lang::throwError(lang::Exception(damage));
		problems.add(damage + ": the records that still read are kept");
		recover(text, fields, ledger, reading, problems);
		if (ledger.purchases.empty() && ledger.pending.empty() && ledger.held.empty())
			lang::throwError(lang::Exception(damage));
	}
	reading.finish();
	if (dropped)
		*dropped = problems.list(fileName);
	return ledger;
}

StoreLedger StoreLedger::load()
{
	const std::string path = documentsFilePath(FILE_NAME);
	try
	{
		std::string text;
		bool larger = false;
		if (!readDataFilePart(path, MAX_FILE_SIZE, &text, &larger))
			return StoreLedger();
		std::vector<std::string> dropped;
		StoreLedger ledger = parse(text, path, &dropped);
		if (larger)
		{
			dropped.insert(dropped.begin(),
				lang::Format("{0} is larger than {1} bytes: only the records of its first {1} bytes are read", path,
					std::to_string(MAX_FILE_SIZE))
					.format());
		}
		if (!dropped.empty())
		{
			for (const std::string& problem : dropped)
				LANG_LOG_ERROR(TAG, "The store ledger is not usable in full, its valid records are kept: %s", problem.c_str());
			// The next save leaves the bad records out: a copy keeps them. Until
			// it is made, no save replaces the file.
			const bool copied = larger ? copyAside(path, TAG) : copyTextAside(path, text, TAG);
			ledger.copyAsideOwed = !copied;
		}
		// Logged at every start, until someone who can tell decides them.
		for (size_t i = 0; i < ledger.held.size() && i < MAX_PROBLEMS; ++i)
		{
			const Transaction& t = ledger.held[i];
			LANG_LOG_ERROR(TAG, "Transaction %s (%s) of %s is held back: whether it is pending or purchased cannot be told, so it is neither taken up nor restored",
				t.transaction.c_str(), t.product.c_str(), path.c_str());
		}
		if (ledger.held.size() > MAX_PROBLEMS)
		{
			LANG_LOG_ERROR(TAG, "%d more transactions of %s are held back", int(ledger.held.size() - MAX_PROBLEMS),
				path.c_str());
		}
		return ledger;
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "The store ledger is not usable, starting an empty one: %s", e.what());
	}
	moveAside(path, TAG);
	return StoreLedger();
}

bool StoreLedger::save()
{
	const std::string text = toText();
	if (text.size() > MAX_FILE_SIZE || purchases.size() + pending.size() + held.size() > MAX_RECORDS)
	{
		LANG_LOG_ERROR(TAG, "Cannot save %s: the ledger would break its limits (%d records, %d bytes)", FILE_NAME,
			int(purchases.size() + pending.size() + held.size()), int(text.size()));
		return false;
	}
	if (copyAsideOwed)
	{
		// The file still holds records this ledger left out: kept aside first.
		const std::string path = documentsFilePath(FILE_NAME);
		struct stat st;
		const bool gone = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
		if (!gone && !copyAside(path, TAG))
		{
			LANG_LOG_ERROR(TAG, "Cannot save %s: the records it holds that were not read are not yet copied aside",
				FILE_NAME);
			return false;
		}
		copyAsideOwed = false;
	}
	return saveDocumentsFile(FILE_NAME, text, TAG);
}

} // detail
} // pf
