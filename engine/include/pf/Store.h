#ifndef PF_STORE_H
#define PF_STORE_H

#include <cstdint>
#include <string>

namespace pf
{

class StoreListener;

/**
 * The store's product page of an item, given by its store link, shown over
 * the game. On this platform the page is an alert (pf::AlertPresenter)
 * with the item's title and price from the store catalogue's "storeItems"
 * and the buttons "Buy" and "Close". What becomes of it reaches the
 * listener through pf::MainQueue, never inside the call. Main thread only.
 */
class Store
{
public:
	/** The web-link prefix of the store's pages. */
	static const char* const LINK_PREFIX;

	/** True when there is a usable store catalogue. */
	static bool isSupported();

	/**
	 * Opens the page: the listener hears onStoreModalUIWillBeShown, then,
	 * when the player closed the page, onStoreModalUIWasHidden; or
	 * onOpeningTheStoreFailed when there is no store or it does not know
	 * the item (logged "Product not found in the Store").
	 */
	static void showProductInStore(const std::string& storeUrl, StoreListener* listener);

	/**
	 * No further call reaches the listener (unless a later page names it
	 * again); a page not yet open then does not open.
	 */
	static void removeListener(StoreListener* listener);

	/**
	 * The item identifier of a store link: for a link longer than
	 * LINK_PREFIX that begins with it and holds "/id" followed by at least
	 * one character, the text after the first "/id" up to the first "?"
	 * (or the end); in every other case the whole link.
	 */
	static std::string extractTunesId(const std::string& url);

	/** The leading decimal digits of the identifier as a number; 0 when there are none. */
	static int64_t itemNumber(const std::string& tunesId);

	class Impl;
};

} // pf

#endif // PF_STORE_H
