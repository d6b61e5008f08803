// The store page on this platform: the catalogue's entry of the item shown
// as an alert with "Buy" and "Close".

#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>
#include <pf/Store.h>
#include <pf/StoreListener.h>
#include <pf/detail/StoreCatalogue.h>
#include <lang/log.h>

namespace pf
{

/** The one delegate of the store pages: the listener of the page last opened. */
class Store::Impl
{
public:
	static Impl& shared()
	{
		static Impl* impl = new Impl;
		return *impl;
	}

	void showProductInStore(const std::string& url, StoreListener* listener)
	{
		m_listener = listener;
		const int64_t number = Store::itemNumber(Store::extractTunesId(url));
		MainQueue::post(this, [this, number] { productLoaded(number); });
	}

	void removeListener(StoreListener* listener)
	{
		if (m_listener == listener)
			m_listener = nullptr;
	}

private:
	StoreListener* m_listener = nullptr;

	void productLoaded(int64_t number)
	{
		std::shared_ptr<const detail::StoreCatalogue> catalogue = detail::StoreCatalogue::current();
		const detail::StoreCatalogue::Page* page = catalogue ? catalogue->findPage(number) : nullptr;
		if (!page)
		{
			LANG_LOG_WARNING("Store", "Product not found in the Store");
			failedToConnectToStore();
			return;
		}
		// Nobody waits for a page whose listener went away before it opened.
		if (!m_listener)
			return;
		const Alert alert(page->title, page->price, {"Buy", "Close"});
		// The page shows after the listener heard of it, at the next poll.
		m_listener->onStoreModalUIWillBeShown();
		AlertPresenter::post(this, alert, [this, number](int answer) {
			if (answer == 0)
				LANG_LOG_INFO("Store", "The store page of item %lld sold it", static_cast<long long>(number));
			productViewControllerDidFinish();
		});
	}

	void productViewControllerDidFinish()
	{
		StoreListener* listener = m_listener;
		m_listener = nullptr;
		if (listener)
			listener->onStoreModalUIWasHidden();
	}

	void failedToConnectToStore()
	{
		StoreListener* listener = m_listener;
		m_listener = nullptr;
		if (listener)
			listener->onOpeningTheStoreFailed();
	}
};

bool Store::isSupported()
{
	return detail::StoreCatalogue::current() != nullptr;
}

void Store::showProductInStore(const std::string& storeUrl, StoreListener* listener)
{
	Impl::shared().showProductInStore(storeUrl, listener);
}

void Store::removeListener(StoreListener* listener)
{
	Impl::shared().removeListener(listener);
}

} // pf
