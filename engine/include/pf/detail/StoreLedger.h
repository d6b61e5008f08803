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
 * "purchases" are the finished purchases that a restore returns, oldest
 * first; "pending" the transactions that were started but not finished
 * (deferred by the store, or cut short by the end of the program), which
 * the store takes up again at the next start. Every change is saved at
 * once and atomically.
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

	uint64_t nextTransaction = 1;
	std::vector<Transaction> purchases;
	std::vector<Transaction> pending;

	/** The pending transaction of that identifier, or null. */
	const Transaction* findPending(const std::string& transaction) const;

	/** Removes the pending transaction; true when it was there. */
	bool removePending(const std::string& transaction);

	/** The file's text. */
	std::string toText() const;

	/**
	 * @exception lang::Exception naming the file, the entry and the member at fault.
	 */
	static StoreLedger parse(const std::string& text, const std::string& fileName);

	/**
	 * The ledger of the documents root: empty when there is none; an
	 * unusable file is logged, moved aside (".bad") so no later save
	 * destroys it, and read as empty.
	 */
	static StoreLedger load();

	/** Saves the ledger atomically; false (logged) when it failed. */
	bool save() const;
};

} // detail
} // pf

#endif // PF_DETAIL_STORELEDGER_H
