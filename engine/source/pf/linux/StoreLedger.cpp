#include <pf/detail/DataFiles.h>
#include <pf/detail/StoreLedger.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <exception>
#include <set>

namespace pf
{
namespace detail
{

namespace
{

const char* const TAG = "Store";
const size_t MAX_ENTRIES = 100000;
const size_t MAX_ID = 255;
const size_t MAX_TRANSACTION = 64;
const int MAX_QUANTITY = 1000000;

/** One record as the file holds it. @exception lang::Exception naming the entry and the member at fault. */
StoreLedger::Transaction readEntry(const JSONFields& fields, const cJSON* entry, const std::string& where)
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
	return t;
}

void readList(const JSONFields& fields, const cJSON* root, const char* name, std::set<std::string>& transactions,
	std::vector<StoreLedger::Transaction>& out, std::vector<std::string>& dropped)
{
	const cJSON* list = nullptr;
	try
	{
		list = fields.array(root, name, "", MAX_ENTRIES);
	}
	catch (const std::exception& e)
	{
		dropped.push_back(e.what());
		return;
	}
	if (!list)
		return;
	int index = 0;
	for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
	{
		const std::string where = std::string(name) + "[" + std::to_string(index) + "]: ";
		try
		{
			const StoreLedger::Transaction t = readEntry(fields, entry, where);
			if (!transactions.insert(t.transaction).second)
				fields.fail(where, "\"transaction\" is listed twice");
			out.push_back(t);
		}
		catch (const std::exception& e)
		{
			dropped.push_back(e.what());
		}
	}
}

util::JSONValue entryValue(const StoreLedger::Transaction& t)
{
	util::JSONValue entry = util::JSONValue::dictionary();
	entry.set("transaction", t.transaction);
	entry.set("product", t.product);
	entry.set("quantity", t.quantity);
	return entry;
}

util::JSONValue listValue(const std::vector<StoreLedger::Transaction>& list)
{
	util::JSONValue array = util::JSONValue::array();
	for (const StoreLedger::Transaction& t : list)
		array.append(entryValue(t));
	return array;
}

} // namespace

const char* const StoreLedger::FILE_NAME = "store-ledger.json";
const size_t StoreLedger::MAX_FILE_SIZE = 16 << 20;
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
		const cJSON* entry = fields.parseObject(util::dictionaryToJSON(entryValue(t)));
		const Transaction read = readEntry(fields, entry, "");
		if (read.transaction != t.transaction || read.product != t.product || read.quantity != t.quantity)
			fields.fail("", "the record does not read back as written");
		return std::string();
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
}

bool StoreLedger::addPending(const std::string& product, int quantity, Transaction* added, std::string* why)
{
	if (!hasNumbersLeft())
	{
		*why = "every transaction number has been used";
		return false;
	}
	Transaction t;
	t.transaction = std::to_string(nextTransaction);
	t.product = product;
	t.quantity = quantity;
	*why = refusal(t);
	if (!why->empty())
		return false;
	for (const std::vector<Transaction>* list : {&purchases, &pending})
	{
		for (const Transaction& other : *list)
		{
			if (other.transaction == t.transaction)
			{
				*why = "transaction " + t.transaction + " is in use";
				return false;
			}
		}
	}
	++nextTransaction;
	pending.push_back(t);
	*added = t;
	return true;
}

std::string StoreLedger::toText() const
{
	util::JSONValue root = util::JSONValue::dictionary();
	root.set("nextTransaction", double(nextTransaction));
	root.set("purchases", listValue(purchases));
	root.set("pending", listValue(pending));
	return util::dictionaryToJSON(root) + "\n";
}

StoreLedger StoreLedger::parse(const std::string& text, const std::string& fileName, std::vector<std::string>* dropped)
{
	std::vector<std::string> problems;
	JSONFields fields(fileName);
	const cJSON* root = fields.parseObject(text);
	StoreLedger ledger;
	try
	{
		ledger.nextTransaction = uint64_t(fields.integer(root, "nextTransaction", "", 1, int64_t(MAX_NEXT_TRANSACTION), false, 1));
	}
	catch (const std::exception& e)
	{
		// The records still give a counter that hands out no number twice.
		problems.push_back(e.what());
	}
	std::set<std::string> transactions;
	readList(fields, root, "purchases", transactions, ledger.purchases, problems);
	readList(fields, root, "pending", transactions, ledger.pending, problems);
	// A counter behind the identifiers in use would hand one out twice.
	for (const std::string& t : transactions)
	{
		char* end = nullptr;
		const unsigned long long n = std::strtoull(t.c_str(), &end, 10);
		if (end && *end == '\0' && n >= ledger.nextTransaction && n < MAX_NEXT_TRANSACTION)
			ledger.nextTransaction = n + 1;
	}
	if (dropped)
		*dropped = problems;
	return ledger;
}

StoreLedger StoreLedger::load()
{
	const std::string path = documentsFilePath(FILE_NAME);
	try
	{
		std::string text;
		if (!readDataFile(path, MAX_FILE_SIZE, &text))
			return StoreLedger();
		std::vector<std::string> dropped;
		StoreLedger ledger = parse(text, path, &dropped);
		if (!dropped.empty())
		{
			for (const std::string& problem : dropped)
				LANG_LOG_ERROR(TAG, "The store ledger is not usable in full, its valid records are kept: %s", problem.c_str());
			// The next save leaves the bad records out: a copy keeps them.
			saveDocumentsFile(std::string(FILE_NAME) + ".bad", text, TAG);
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

bool StoreLedger::save() const
{
	return saveDocumentsFile(FILE_NAME, toText(), TAG);
}

} // detail
} // pf
