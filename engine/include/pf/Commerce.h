#ifndef PF_COMMERCE_H
#define PF_COMMERCE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <pf/CommerceItem.h>
#include <string>
#include <vector>

namespace pf
{

class CommerceListener;

/**
 * In-app purchases: lists the products the game registered, buys one,
 * restores earlier purchases, and reports every outcome through
 * CommerceListener::paymentFinished.
 *
 * Each request names the listener that hears its outcome (it becomes the
 * current listener). Outcomes are never reported inside the request: they
 * are queued on pf::MainQueue and reported to the listener current at
 * that time, so a listener removed before (removeListener) hears nothing.
 * Destroying the Commerce drops what it still has queued.
 *
 * On this platform the store is local, configured by its catalogue
 * (pf::detail::StoreCatalogue) and keeping the player's purchases in a
 * ledger file (pf::detail::StoreLedger). Without a usable catalogue
 * payments are disabled. Main thread only.
 */
class Commerce : public lang::Object
{
public:
	enum CommerceError
	{
		ERROR_NONE = 0,
		ERROR_CLIENT_INVALID = 1,
		ERROR_PAYMENT_CANCELLED = 2,
		ERROR_PAYMENT_INVALID = 3,
		/** Also given when payments are disabled. */
		ERROR_PAYMENT_NOT_ALLOWED = 4,
		/** An empty product identifier, or identifiers the store does not know. */
		ERROR_NO_ITEM = 5,
		/** Any other store error. */
		ERROR_OTHER = 6,
	};

	/**
	 * The store for the count product identifiers (duplicates count once).
	 * The listener is not kept. Transactions left unfinished by an earlier
	 * run are taken up again: their outcomes are queued at once.
	 */
	Commerce(unsigned count, const char** productIds, CommerceListener* listener);
	~Commerce() override;

	/** Whether payments are allowed (a usable catalogue that allows them). */
	bool isEnabled() const;

	/**
	 * Asks for the registered products: the item list is rebuilt, then
	 * paymentFinished("", 1, 0), or ("", 2, 5) when the store does not know
	 * some of the identifiers. Always true.
	 */
	bool listAvailableItems(CommerceListener* listener);

	/**
	 * Buys one of the product. An empty id reports ("", 2, 5) and disabled
	 * payments ("", 2, 4), each after the alert "Payment Error", and give
	 * false. Otherwise true; the outcome follows: (id, 1, 0) purchased,
	 * ("", 2, code) failed (an alert unless cancelled), nothing while
	 * the store defers the payment. A purchase is reported only once its
	 * record is saved: when the save fails it is reported as ("", 2, 6)
	 * and stays pending, taken up again at the next start; a payment whose
	 * pending record cannot be saved fails at once as ("", 2, 6). An id that
	 * the ledger cannot record (a control character, over 255 bytes)
	 * fails as ("", 2, 3); a ledger that is full (100000 records, 16 MiB)
	 * fails the payment as ("", 2, 6).
	 */
	bool buyItemId(const std::string& id, CommerceListener* listener);

	/**
	 * Restores the purchases of the ledger that can be restored: (id, 3, 0)
	 * for each, oldest first, then ("", 1, 0). A purchase recorded as
	 * consumable is not restored. One recorded without its kind (an older
	 * ledger) goes by the catalogue, and is held back (logged) while the
	 * catalogue does not list its product. Always true.
	 */
	bool restoreItems(CommerceListener* listener);

	/** The items of the last product listing. */
	const std::vector<lang::Ptr<CommerceItem>>& getItems() const;

	/** Outcomes are delivered by pf::MainQueue::poll; nothing to do here. */
	void checkForCallback();

	/** No further outcome reaches the listener (unless a later request names it again). */
	void removeListener(CommerceListener* listener);

	class CommerceImpl;

private:
	lang::Ptr<CommerceImpl> m_impl;

	Commerce(const Commerce&) = delete;
	Commerce& operator=(const Commerce&) = delete;
};

} // pf

#endif // PF_COMMERCE_H
