#ifndef PLATFORM_PURCHASEGLUE_H
#define PLATFORM_PURCHASEGLUE_H

#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/StoreListener.h>

#include <string>

namespace platform
{

/**
 * The game object's side of in-app purchases and the store page: the
 * script methods over pf::Commerce and pf::Store, and their outcomes
 * turned into calls of script functions of the game object's table: the
 * purchase callback the last "iap" method named, with (item id, status,
 * error), and "onOpeningTheStoreFailed", "onStoreModalUIWillBeShown",
 * "onStoreModalUIWasHidden" for the store page. A script function that is
 * missing is a lua::LuaException. Main thread only.
 */
class PurchaseGlue : public pf::CommerceListener, public pf::StoreListener
{
public:
	/** The number of product identifiers the game registers. */
	static const unsigned PRODUCT_COUNT = 21;

	/** The game's product identifiers: the application's identifier, a point and the item's name. */
	static const char* sm_purchaseItemIds[PRODUCT_COUNT];

	/** Registers the game's products with a new pf::Commerce. */
	explicit PurchaseGlue(lua::LuaObject& game);
	/** Neither the store nor the store page reports to it any more. */
	~PurchaseGlue() override;

	// Script methods.
	void buyItem(const std::string& id, const std::string& callback);
	void initItemPurchase(const std::string& callback);
	void restoreItems(const std::string& callback);
	float getAvailableItemCount();
	/** The item's table ("id", "name", "description", "type", "quantity", "price"); empty out of range. */
	lua::LuaTable getItemAt(int index);
	void setItemDescription(int index, const std::string& text);
	bool isIapAllowed();
	bool isStoreSupported();
	void showProductInStore(const std::string& url);

	// pf::CommerceListener.
	void paymentFinished(const std::string& itemId, PaymentStatus status, pf::Commerce::CommerceError error) override;
	void initFinished(PaymentProviderStatus status) override;
	void getPurchaseHistoryFinished(const std::string& history) override;

	// pf::StoreListener.
	void onOpeningTheStoreFailed() override;
	void onStoreModalUIWillBeShown() override;
	void onStoreModalUIWasHidden() override;

	pf::Commerce& commerce() { return *m_commerce; }
	const std::string& purchaseCallback() const { return m_purchaseCallback; }

private:
	lua::LuaObject& m_game;
	lang::Ptr<pf::Commerce> m_commerce;
	std::string m_purchaseCallback;

	PurchaseGlue(const PurchaseGlue&) = delete;
	PurchaseGlue& operator=(const PurchaseGlue&) = delete;
};

} // platform

#endif // PLATFORM_PURCHASEGLUE_H
