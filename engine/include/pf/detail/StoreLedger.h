#ifndef PF_DETAIL_STORELEDGER_H
#define PF_DETAIL_STORELEDGER_H

#include <cstdint>
#include <string>
#include <vector>

namespace pf
{
namespace detail
{

/**
 * The local store's record of the player's transactions, the file
 * "store-ledger.json" of the documents root:
 *
 *   { "nextTransaction": 4,
 *     "purchases": [ { "transaction": "1", "product": "net.flindor.growpodsmall", "quantity": 1 } ],
 *     "pending":   [ { "transaction": "3", "product": "net.flindor.aimglasssmall", "quantity": 1 } ] }
 *
 * "purchases" are the finished purchases, oldest first (a restore returns
 * those of products that are not consumable); "pending" the transactions
 * that were started but not finished (deferred by the store, or cut short
 * by the end of the program), which the store takes up again at the next
 * start. Every change is saved at once and atomically.
 *
 * The writer and the reader keep the same limits: a record is added only
 * when the reader would keep it, and the reader keeps every valid record of
 * a file that is partly bad.
 */
class StoreLedger
{
public:
	struct Transaction
	{
		std::string transaction;
		std::string product;
		int quantity = 1;
	};

	static const char* const FILE_NAME;
	static const size_t MAX_FILE_SIZE;

	/** The largest "nextTransaction": transaction numbers run from 1 to one below it. */
	static const uint64_t MAX_NEXT_TRANSACTION;

	uint64_t nextTransaction = 1;
	std::vector<Transaction> purchases;
	std::vector<Transaction> pending;

	/** The pending transaction of that identifier, or null. */
	const Transaction* findPending(const std::string& transaction) const;

	/** Removes the pending transaction; true when it was there. */
	bool removePending(const std::string& transaction);

	/** False when every transaction number has been handed out. */
	bool hasNumbersLeft() const { return nextTransaction < MAX_NEXT_TRANSACTION; }

	/**
	 * Adds a pending transaction of the product with the next number (in
	 * *added). False, changing nothing, with the reason in *why, when the
	 * reader would refuse the record (an empty or overlong product, one
	 * with a control character, a quantity out of range) or no number is left.
	 */
	bool addPending(const std::string& product, int quantity, Transaction* added, std::string* why);

	/** Why the reader would not keep the record; empty when it would. */
	static std::string refusal(const Transaction& t);

	/** The file's text. */
	std::string toText() const;

	/**
	 * Reads a ledger's text, keeping every valid record: a record that
	 * breaks the limits or repeats a transaction, a list that is not an
	 * array and a bad "nextTransaction" are left out, each described in
	 * *dropped (naming the file, the entry and the member) when given.
	 * @exception lang::Exception naming the file when the text is not a JSON object.
	 */
	static StoreLedger parse(const std::string& text, const std::string& fileName,
		std::vector<std::string>* dropped = nullptr);

	/**
	 * The ledger of the documents root: empty when there is none; a file
	 * that is not a JSON object is logged, moved aside (".bad") so no later
	 * save destroys it, and read as empty; one with bad records is logged,
	 * copied aside (".bad") and read with its valid records.
	 */
	static StoreLedger load();

	/** Saves the ledger atomically; false (logged) when the file does not hold it afterwards. */
	bool save() const;
};

} // detail
} // pf

#endif // PF_DETAIL_STORELEDGER_H
