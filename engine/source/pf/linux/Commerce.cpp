// The local store behind pf::Commerce: a catalogue says what is sold and
// how each payment ends, a ledger keeps the player's transactions, and
// every outcome is queued on the main queue, as a store's transaction
// observer would report it.

#include <pf/AlertPresenter.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/MainQueue.h>
#include <pf/detail/StoreCatalogue.h>
#include <pf/detail/StoreLedger.h>
#include <lang/log.h>

#include <memory>

namespace pf
{

namespace
{

const char* const TAG = "Commerce";

/** The alert title of a store error, as the store words it; -1: the local store could not record the purchase. */
std::string errorDescription(int code)
{
	switch (code)
	{
	case 0:
		return "Cannot connect to the store.";
	case 1:
		return "This client is not allowed to make the payment.";
	case 2:
		return "The payment was cancelled.";
	case 3:
		return "The purchase identifier was invalid.";
	case 4:
		return "This device is not allowed to make payments.";
	case -1:
		return "The purchase could not be recorded.";
	default:
		return "The store failed with error " + std::to_string(code) + ".";
	}
}

} // namespace

class Commerce::CommerceImpl : public lang::Object
{
public:
	CommerceImpl(unsigned count, const char** productIds) :
		m_listener(nullptr),
		m_catalogue(detail::StoreCatalogue::current()),
		m_ledger(detail::StoreLedger::load())
	{
		for (unsigned i = 0; productIds && i < count; ++i)
		{
			if (!productIds[i])
				continue;
			const std::string id = productIds[i];
			bool known = false;
			for (const std::string& p : m_productIds)
				known = known || p == id;
			if (!known)
				m_productIds.push_back(id);
		}
		// Transactions an earlier run left unfinished reach the observer again.
		for (const detail::StoreLedger::Transaction& t : m_ledger.pending)
		{
			LANG_LOG_INFO(TAG, "Taking up the unfinished transaction %s", t.transaction.c_str());
			postTransaction(t.transaction);
		}
	}

	~CommerceImpl() override
	{
		MainQueue::cancel(this);
	}

	bool isEnabled() const
	{
		return m_catalogue && m_catalogue->paymentsAllowed;
	}

	bool listAvailableItems(CommerceListener* listener)
	{
		m_listener = listener;
		MainQueue::post(this, [this] { productsReceived(); });
		return true;
	}

	bool buyItem(const std::string& id, CommerceListener* listener)
	{
		m_listener = listener;
		if (id.empty())
		{
			reportRefusal("No items available.", Commerce::ERROR_NO_ITEM);
			return false;
		}
		if (!isEnabled())
		{
			reportRefusal("In-App purchase is disabled from the device settings.", Commerce::ERROR_PAYMENT_NOT_ALLOWED);
			return false;
		}
		// The kind is recorded with the purchase: a restore goes by it, whatever
		// the catalogue says by then.
		const detail::StoreCatalogue::Product* product = m_catalogue->findProduct(id);
		const detail::StoreLedger::Kind kind = !product ? detail::StoreLedger::KIND_UNKNOWN
			: product->consumable                       ? detail::StoreLedger::KIND_CONSUMABLE
														: detail::StoreLedger::KIND_NON_CONSUMABLE;
		detail::StoreLedger::Transaction t;
		std::string why;
		const detail::StoreLedger::Refusal refusal = m_ledger.addPending(id, 1, kind, &t, &why);
		if (refusal != detail::StoreLedger::ACCEPTED)
		{
			// A record the ledger could not read back, or one past its limits,
			// would be lost at the next start: the payment fails instead.
			LANG_LOG_ERROR(TAG, "A payment cannot be recorded: %s", why.c_str());
			if (refusal == detail::StoreLedger::REFUSED_RECORD)
				reportFailure(3, Commerce::ERROR_PAYMENT_INVALID);
			else
				reportFailure(-1, Commerce::ERROR_OTHER);
			return true;
		}
		// Saved before the outcome: a run that ends first takes it up next time.
		// A transaction the file does not hold fails at once, so that no later
		// save writes a payment that was reported as failed.
		if (!m_ledger.save())
		{
			m_ledger.removePending(t.transaction);
			reportFailure(-1, Commerce::ERROR_OTHER);
			return true;
		}
		postTransaction(t.transaction);
		return true;
	}

	bool restoreItems(CommerceListener* listener)
	{
		m_listener = listener;
		// One report per transaction, each queued on its own: a listener that
		// fails on one leaves the others queued. A consumable was used up when
		// it was granted: restoring it would grant it again.
		for (const detail::StoreLedger::Transaction& t : m_ledger.purchases)
		{
			if (restorable(t))
				MainQueue::post(this, [this, t] { restoreTransaction(t); });
		}
		MainQueue::post(this, [this] {
			if (m_listener)
				m_listener->paymentFinished("", CommerceListener::PAYMENT_SUCCESS, Commerce::ERROR_NONE);
		});
		return true;
	}

	void removeListener(CommerceListener* listener)
	{
		if (m_listener == listener)
			m_listener = nullptr;
	}

	const std::vector<lang::Ptr<CommerceItem>>& items() const { return m_items; }

private:
	std::vector<std::string> m_productIds;
	CommerceListener* m_listener;
	std::vector<lang::Ptr<CommerceItem>> m_items;
	std::shared_ptr<const detail::StoreCatalogue> m_catalogue;
	detail::StoreLedger m_ledger;

	/**
	 * Whether a restore returns the purchase: by the kind its record holds.
	 * Records of ledgers written before the kinds were go by the catalogue;
	 * when it does not list the product (damaged, missing, changed) the
	 * purchase is held back, as it may be a consumable: granted again it
	 * would be given twice, while held back it stays in the ledger and comes
	 * back with a restore under a catalogue that lists it.
	 */
	bool restorable(const detail::StoreLedger::Transaction& t) const
	{
		switch (t.kind)
		{
		case detail::StoreLedger::KIND_NON_CONSUMABLE:
			return true;
		case detail::StoreLedger::KIND_CONSUMABLE:
			return false;
		case detail::StoreLedger::KIND_UNKNOWN:
			break;
		}
		const detail::StoreCatalogue::Product* product = m_catalogue ? m_catalogue->findProduct(t.product) : nullptr;
		if (!product)
		{
			LANG_LOG_WARNING(TAG, "The purchase of %s (transaction %s) is not restored: its record does not say whether it is consumable, and the store catalogue does not list it",
				t.product.c_str(), t.transaction.c_str());
			return false;
		}
		return !product->consumable;
	}

	/** The refusal of a payment: an alert, then the failure report. */
	void reportRefusal(const std::string& message, Commerce::CommerceError error)
	{
		MainQueue::post(this, [this, message, error] {
			AlertPresenter::current().present(Alert("Payment Error", message, {"OK"}));
			if (m_listener)
				m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, error);
		});
	}

	/**
	 * A payment that failed before reaching the store, reported as the store
	 * reports a failed transaction (code -1: one the store itself never gives).
	 */
	void reportFailure(int code, Commerce::CommerceError error)
	{
		MainQueue::post(this, [this, code, error] {
			AlertPresenter::current().present(Alert(errorDescription(code), "", {"OK"}));
			if (m_listener)
				m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, error);
		});
	}

	void postTransaction(const std::string& transaction)
	{
		MainQueue::post(this, [this, transaction] { transactionUpdated(transaction); });
	}

	/** The store decided a pending transaction, by the catalogue's outcome for its product. */
	void transactionUpdated(const std::string& transaction)
	{
		const detail::StoreLedger::Transaction* pending = m_ledger.findPending(transaction);
		if (!pending)
			return;
		const detail::StoreLedger::Transaction t = *pending;
		const detail::StoreCatalogue::Product* product = m_catalogue ? m_catalogue->findProduct(t.product) : nullptr;
		if (!m_catalogue)
		{
			// The store cannot be reached: the transaction waits for a later start.
			LANG_LOG_INFO(TAG, "Transaction %s waits: there is no store", t.transaction.c_str());
			return;
		}
		if (!product)
		{
			failedTransaction(t, 3);
			return;
		}
		switch (product->outcome)
		{
		case detail::StoreCatalogue::OUTCOME_PURCHASED:
			completeTransaction(t, *product);
			break;
		case detail::StoreCatalogue::OUTCOME_FAILED:
			failedTransaction(t, product->error);
			break;
		case detail::StoreCatalogue::OUTCOME_CANCELLED:
			failedTransaction(t, 2);
			break;
		case detail::StoreCatalogue::OUTCOME_DEFERRED:
			// Still waiting for approval: it stays pending, reported to no one.
			LANG_LOG_INFO(TAG, "Transaction %s is deferred", t.transaction.c_str());
			break;
		}
	}

	void completeTransaction(detail::StoreLedger::Transaction t, const detail::StoreCatalogue::Product& product)
	{
		// A restore goes by the kind recorded when the purchase began, whatever
		// the catalogue says now; only a record without one (written before the
		// kinds were) takes the catalogue's.
		if (t.kind == detail::StoreLedger::KIND_UNKNOWN)
			t.kind = product.consumable ? detail::StoreLedger::KIND_CONSUMABLE : detail::StoreLedger::KIND_NON_CONSUMABLE;
		const std::string receiptText = "transaction=" + t.transaction + ";product=" + t.product;
		const std::vector<unsigned char> receipt(receiptText.begin(), receiptText.end());
		// The purchase counts only once its record is saved. Otherwise it is
		// reported as failed and stays pending, in memory and in the file as the
		// last save left it, so a later start grants it exactly once.
		const detail::StoreLedger before = m_ledger;
		m_ledger.removePending(t.transaction);
		m_ledger.purchases.push_back(t);
		if (!m_ledger.save())
		{
			m_ledger = before;
			LANG_LOG_ERROR(TAG, "Transaction %s stays pending: its purchase could not be recorded", t.transaction.c_str());
			AlertPresenter::current().present(Alert(errorDescription(-1), "", {"OK"}));
			if (m_listener)
				m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, Commerce::ERROR_OTHER);
			return;
		}
		notifySuccess(t.product, unsigned(t.quantity), true, receipt);
	}

	void restoreTransaction(const detail::StoreLedger::Transaction& t)
	{
		notifySuccess(t.product, unsigned(t.quantity), false, std::vector<unsigned char>());
	}

	void notifySuccess(const std::string& id, unsigned quantity, bool purchased, const std::vector<unsigned char>& receipt)
	{
		for (const lang::Ptr<CommerceItem>& item : m_items)
		{
			if (item->id() == id)
			{
				item->setQuantity(quantity);
				item->setReceipt(receipt);
				break;
			}
		}
		if (m_listener)
		{
			m_listener->paymentFinished(id, purchased ? CommerceListener::PAYMENT_SUCCESS : CommerceListener::PAYMENT_RESTORED,
				Commerce::ERROR_NONE);
		}
	}

	void failedTransaction(const detail::StoreLedger::Transaction& t, int code)
	{
		const Commerce::CommerceError error = (code >= 1 && code <= 4) ? Commerce::CommerceError(code) : Commerce::ERROR_OTHER;
		if (code != 2)
			AlertPresenter::current().present(Alert(errorDescription(code), "", {"OK"}));
		// Finished before the report: a listener that fails does not leave it
		// pending. Unless the file holds the change, it stays pending in memory
		// as in the file, and a later start takes it up again.
		const detail::StoreLedger before = m_ledger;
		m_ledger.removePending(t.transaction);
		if (!m_ledger.save())
			m_ledger = before;
		if (m_listener)
			m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, error);
	}

	void productsReceived()
	{
		int invalid = 0;
		m_items.clear();
		for (const std::string& id : m_productIds)
		{
			const detail::StoreCatalogue::Product* product = m_catalogue ? m_catalogue->findProduct(id) : nullptr;
			if (!product)
			{
				++invalid;
				continue;
			}
			m_items.push_back(new CommerceItem(product->id, CommerceItem::ITEMTYPE_PRODUCT, product->title,
				product->description, product->price));
		}
		if (m_listener)
		{
			if (invalid > 0)
				m_listener->paymentFinished("", CommerceListener::PAYMENT_FAILED, Commerce::ERROR_NO_ITEM);
			else
				m_listener->paymentFinished("", CommerceListener::PAYMENT_SUCCESS, Commerce::ERROR_NONE);
		}
	}
};

Commerce::Commerce(unsigned count, const char** productIds, CommerceListener*) :
	m_impl(new CommerceImpl(count, productIds))
{
}

Commerce::~Commerce()
{
}

bool Commerce::isEnabled() const
{
	return m_impl->isEnabled();
}

bool Commerce::listAvailableItems(CommerceListener* listener)
{
	return m_impl->listAvailableItems(listener);
}

bool Commerce::buyItemId(const std::string& id, CommerceListener* listener)
{
	return m_impl->buyItem(id, listener);
}

bool Commerce::restoreItems(CommerceListener* listener)
{
	return m_impl->restoreItems(listener);
}

const std::vector<lang::Ptr<CommerceItem>>& Commerce::getItems() const
{
	return m_impl->items();
}

void Commerce::checkForCallback()
{
}

void Commerce::removeListener(CommerceListener* listener)
{
	m_impl->removeListener(listener);
}

} // pf
