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
 * "store-ledger.json" of the documents root, one record a line:
 *
 *   {"nextTransaction":4,
 *   "purchases":[
 *   {"transaction":"1","product":"net.flindor.skywarden2","quantity":1,"consumable":false,"state":"purchased"},
 *   {"transaction":"2","product":"net.flindor.growpodsmall","quantity":1,"consumable":true,"state":"purchased"}
 *   ],
 *   "pending":[
 *   {"transaction":"3","product":"net.flindor.aimglasssmall","quantity":1,"consumable":true,"state":"pending"}
 *   ]}
 *
 * "purchases" are the finished purchases, oldest first; "pending" the
 * transactions that were started but not finished (deferred by the store,
 * or cut short by the end of the program), which the store takes up again
 * at the next start. "consumable" is the product's kind as the store sold
 * it: a restore returns only the purchases recorded as not consumable
 * (records of older ledgers have no kind: see Commerce's restore). Every
 * change is saved at once and atomically.
 *
 * Each record carries its own state ("pending" or "purchased"), so that a
 * damaged list name cannot change what a record is. Records of earlier
 * ledgers have none: the list they sit in tells it wherever that list's
 * name was read intact (in valid JSON, the array named "purchases" or
 * "pending", given once; in a damaged text, the list whose name comes
 * before the record with nothing damaged between them). A record whose
 * state cannot be told (no state and no intact list name telling it, a
 * state that does not read, or, in a ledger whose layout is whole, one
 * that is not that of its list) is held back: kept in a third list,
 * "held", written without a state and only when not empty, neither taken
 * up nor restored, and logged at every start, since it may be a purchase
 * already granted or a payment never granted.
 *
 * The writer and the reader keep the same limits: at most MAX_RECORDS
 * records in all, at most MAX_FILE_SIZE bytes, records of flat members of
 * the types above (so far within the JSON reader's nesting limit). A record
 * is added only when the reader would keep it and the file would stay
 * within the limits. The reader keeps every record that still reads: of a
 * file that is damaged in places (a record it cannot read, bytes
 * overwritten, a file cut short or larger than the limit) it keeps the
 * records of the undamaged places.
 */
class StoreLedger
{
public:
	/** What the store knew of a product when it sold it. */
	enum Kind
	{
		/** Not recorded (a ledger written before the kinds were). */
		KIND_UNKNOWN,
		/** Used up once granted: never restored. */
		KIND_CONSUMABLE,
		/** Kept for good: restored. */
		KIND_NON_CONSUMABLE,
	};

	struct Transaction
	{
		std::string transaction;
		std::string product;
		int quantity = 1;
		Kind kind = KIND_UNKNOWN;
	};

	/** Why addPending refused a transaction. */
	enum Refusal
	{
		ACCEPTED,
		/** The record itself would not read back (an empty or overlong product, a control character, ...). */
		REFUSED_RECORD,
		/** The ledger is full: no transaction number, record or byte left within the limits. */
		REFUSED_FULL,
	};

	static const char* const FILE_NAME;
	static const size_t MAX_FILE_SIZE;
	/** The most records a ledger holds, purchases, pending and held ones together. */
	static const size_t MAX_RECORDS;

	/** The largest "nextTransaction": transaction numbers run from 1 to one below it. */
	static const uint64_t MAX_NEXT_TRANSACTION;

	uint64_t nextTransaction = 1;
	std::vector<Transaction> purchases;
	std::vector<Transaction> pending;
	/** Records whose state cannot be told: kept, neither taken up nor restored. */
	std::vector<Transaction> held;

	/**
	 * Set by load() when the file was read only in part and could not be
	 * copied aside: the next save() copies it aside first, since the save
	 * would destroy the only copy of the records left out.
	 */
	bool copyAsideOwed = false;

	/** The pending transaction of that identifier, or null. */
	const Transaction* findPending(const std::string& transaction) const;

	/** Removes the pending transaction; true when it was there. */
	bool removePending(const std::string& transaction);

	/** False when every transaction number has been handed out. */
	bool hasNumbersLeft() const { return nextTransaction < MAX_NEXT_TRANSACTION; }

	/**
	 * Adds a pending transaction of the product with the next number (in
	 * *added). Refuses, changing nothing, with the reason in *why, when the
	 * reader would not keep the record, or when the ledger would break its
	 * limits once the transaction is finished (no number left, MAX_RECORDS
	 * reached, the file would grow past MAX_FILE_SIZE).
	 */
	Refusal addPending(const std::string& product, int quantity, Kind kind, Transaction* added, std::string* why);

	/** Why the reader would not keep the record; empty when it would. */
	static std::string refusal(const Transaction& t);

	/** The file's text. */
	std::string toText() const;

	/**
	 * Reads a ledger's text, keeping every record that still reads: a record
	 * that breaks the limits or repeats a transaction, a list that is not an
	 * array, a bad "nextTransaction", the records past MAX_RECORDS and the
	 * damaged places of a text that is not valid JSON are left out, each
	 * described in *dropped (naming the file, the entry and the member) when
	 * given. A layout that is not whole (a list missing, a member the reader
	 * does not know or given twice) and each record held back because of
	 * damage are described there too; the records of an unknown member are
	 * read, by their own state.
	 * @exception lang::Exception naming the file when the text is valid JSON
	 * but not an object, or not valid JSON with no record that reads.
	 */
	static StoreLedger parse(const std::string& text, const std::string& fileName,
		std::vector<std::string>* dropped = nullptr);

	/**
	 * The ledger of the documents root: empty when there is none; a file
	 * with no record that reads is logged, moved aside (".bad-" and the UTC
	 * time, never over an earlier copy) so no later save destroys it, and
	 * read as empty; one that is read only in part is logged, copied aside
	 * (whole, named the same way) and read with the records that still read
	 * (of a file larger than MAX_FILE_SIZE, those of its first MAX_FILE_SIZE
	 * bytes); when that copy fails, copyAsideOwed is set. Each record held
	 * back is logged at ERROR.
	 */
	static StoreLedger load();

	/**
	 * Saves the ledger atomically; false (logged) when the file does not
	 * hold it afterwards, or when its text would break the reader's limits
	 * (then nothing is written). When copyAsideOwed, the file is copied
	 * aside (whole, to a name of its own) first, clearing it; while that
	 * copy fails, nothing is written and the result is false. A file that
	 * is gone needs no copy.
	 */
	bool save();
};

} // detail
} // pf

#endif // PF_DETAIL_STORELEDGER_H
