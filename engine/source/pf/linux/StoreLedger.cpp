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

void readList(const JSONFields& fields, const cJSON* root, const char* name, std::set<std::string>& transactions,
	std::vector<StoreLedger::Transaction>& out)
{
	const cJSON* list = fields.array(root, name, "", MAX_ENTRIES);
	if (!list)
		return;
	int index = 0;
	for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
	{
		const std::string where = std::string(name) + "[" + std::to_string(index) + "]: ";
		if (!cJSON_IsObject(entry))
			fields.fail(where, "must be an object");
		StoreLedger::Transaction t;
		t.transaction = fields.text(entry, "transaction", where, 64, true);
		if (t.transaction.empty() || !transactions.insert(t.transaction).second)
			fields.fail(where, "\"transaction\" is empty or listed twice");
		t.product = fields.text(entry, "product", where, MAX_ID, true);
		if (t.product.empty())
			fields.fail(where, "\"product\" is empty");
		t.quantity = int(fields.integer(entry, "quantity", where, 1, 1000000, false, 1));
		out.push_back(t);
	}
}

util::JSONValue listValue(const std::vector<StoreLedger::Transaction>& list)
{
	util::JSONValue array = util::JSONValue::array();
	for (const StoreLedger::Transaction& t : list)
	{
		util::JSONValue entry = util::JSONValue::dictionary();
		entry.set("transaction", t.transaction);
		entry.set("product", t.product);
		entry.set("quantity", t.quantity);
		array.append(entry);
	}
	return array;
}

} // namespace

const char* const StoreLedger::FILE_NAME = "store-ledger.json";
const size_t StoreLedger::MAX_FILE_SIZE = 16 << 20;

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

std::string StoreLedger::toText() const
{
	util::JSONValue root = util::JSONValue::dictionary();
	root.set("nextTransaction", double(nextTransaction));
	root.set("purchases", listValue(purchases));
	root.set("pending", listValue(pending));
	return util::dictionaryToJSON(root) + "\n";
}

StoreLedger StoreLedger::parse(const std::string& text, const std::string& fileName)
{
	JSONFields fields(fileName);
	const cJSON* root = fields.parseObject(text);
	StoreLedger ledger;
	ledger.nextTransaction = uint64_t(fields.integer(root, "nextTransaction", "", 1, int64_t(1) << 52, false, 1));
	std::set<std::string> transactions;
	readList(fields, root, "purchases", transactions, ledger.purchases);
	readList(fields, root, "pending", transactions, ledger.pending);
	// A counter behind the identifiers in use would hand one out twice.
	for (const std::string& t : transactions)
	{
		char* end = nullptr;
		const unsigned long long n = std::strtoull(t.c_str(), &end, 10);
		if (end && *end == '\0' && n >= ledger.nextTransaction && n < (1ULL << 52))
			ledger.nextTransaction = n + 1;
	}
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
		return parse(text, path);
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
