#ifndef PF_COMMERCELISTENER_H
#define PF_COMMERCELISTENER_H

#include <pf/Commerce.h>
#include <string>

namespace pf
{

/** Hears the outcomes of pf::Commerce's requests, on the main thread. */
class CommerceListener
{
public:
	enum PaymentStatus
	{
		/** A purchase completed, a product listing without unknown identifiers, a restore run finished. */
		PAYMENT_SUCCESS = 1,
		PAYMENT_FAILED = 2,
		/** One earlier purchase restored. */
		PAYMENT_RESTORED = 3,
	};

	enum PaymentProviderStatus
	{
		PROVIDER_UNAVAILABLE = 0,
		PROVIDER_AVAILABLE = 1,
	};

	virtual ~CommerceListener() {}

	virtual void paymentFinished(const std::string& itemId, PaymentStatus status, Commerce::CommerceError error) = 0;

	/** Never called by this platform's store. */
	virtual void initFinished(PaymentProviderStatus status) = 0;

	/** Never called by this platform's store. */
	virtual void getPurchaseHistoryFinished(const std::string& history) = 0;
};

} // pf

#endif // PF_COMMERCELISTENER_H
