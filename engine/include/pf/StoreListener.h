#ifndef PF_STORELISTENER_H
#define PF_STORELISTENER_H

namespace pf
{

/** Hears what becomes of a store page opened by pf::Store::showProductInStore, on the main thread. */
class StoreListener
{
public:
	/** The page could not be opened (no store, or the store does not know the item). */
	virtual void onOpeningTheStoreFailed() = 0;
	/** The page is about to show. */
	virtual void onStoreModalUIWillBeShown() = 0;
	/** The player closed the page. */
	virtual void onStoreModalUIWasHidden() = 0;

protected:
	~StoreListener() {}
};

} // pf

#endif // PF_STORELISTENER_H
