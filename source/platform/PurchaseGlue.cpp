/*
 * Connects the scripts' purchase methods to a pf::Commerce built over the fixed product-id table,
 * and the store-page methods to pf::Store. Each buy, list or restore call first stores the name of
 * the script function that paymentFinished later calls with item id, status and error. A later
 * call replaces that name, so every result goes to the most recently named function. Lookups by
 * index read the commerce's current item list and ignore indices out of range. The commerce's
 * initialisation and the store page's events become calls of fixed script function names.
 */
#include "PurchaseGlue.h"

#include <lang/Debug.h>
#include <pf/Store.h>

// Adjacent string literals join at compile time, so each entry below is one constant string: the
// common stem followed by the item's name.
#define FLINDOR_PRODUCT(name) "org.flindor.game." name

namespace platform
{

// The number of entries must match PRODUCT_COUNT (21). More fail to compile; fewer would leave
// null pointers in the last slots.
const char* PurchaseGlue::sm_purchaseItemIds[PurchaseGlue::PRODUCT_COUNT] = {
	FLINDOR_PRODUCT("skywarden2"),
	FLINDOR_PRODUCT("growpodsmall"),
	FLINDOR_PRODUCT("growpodmedium"),
	FLINDOR_PRODUCT("growpodlarge"),
	FLINDOR_PRODUCT("growpodhuge"),
	FLINDOR_PRODUCT("aimglasssmall"),
	FLINDOR_PRODUCT("aimglassmedium"),
	FLINDOR_PRODUCT("aimglasslarge"),
	FLINDOR_PRODUCT("aimglasshuge"),
	FLINDOR_PRODUCT("rumblewavesmall"),
	FLINDOR_PRODUCT("rumblewavemedium"),
	FLINDOR_PRODUCT("rumblewavelarge"),
	FLINDOR_PRODUCT("rumblewavehuge"),
	FLINDOR_PRODUCT("blastfallsmall"),
	FLINDOR_PRODUCT("blastfallmedium"),
	FLINDOR_PRODUCT("blastfalllarge"),
	FLINDOR_PRODUCT("blastfallhuge"),
	FLINDOR_PRODUCT("allinonesmall"),
	FLINDOR_PRODUCT("allinonemedium"),
	FLINDOR_PRODUCT("allinonelarge"),
	FLINDOR_PRODUCT("allinonehuge"),
};

#undef FLINDOR_PRODUCT

PurchaseGlue::PurchaseGlue(lua::LuaObject& game) :
	m_game(game)
{
	// The count is enough at this level: the identifiers are the table above.
	lang::Debug::printf("registering %d items with IAP implementation\n", int(PRODUCT_COUNT));
	m_commerce = new pf::Commerce(PRODUCT_COUNT, sm_purchaseItemIds, this);
}

PurchaseGlue::~PurchaseGlue()
{
	m_commerce->removeListener(this);
	pf::Store::removeListener(this);
}

void PurchaseGlue::buyItem(const std::string& id, const std::string& callback)
{
	m_purchaseCallback = callback;
	lang::Debug::printf("GameLua::buyItem(%s): callback: %s\n", id.c_str(), callback.c_str());
	m_commerce->buyItemId(id, this);
}

void PurchaseGlue::initItemPurchase(const std::string& callback)
{
	m_purchaseCallback = callback;
	lang::Debug::printf("GameLua::initItemPurchase(): callback: %s\n", callback.c_str());
	m_commerce->listAvailableItems(this);
}

void PurchaseGlue::restoreItems(const std::string& callback)
{
	m_purchaseCallback = callback;
	m_commerce->restoreItems(this);
}

float PurchaseGlue::getAvailableItemCount()
{
	// Converted to float, as every number this glue hands the script is; an empty list gives 0.
	return float(m_commerce->getItems().size());
}

lua::LuaTable PurchaseGlue::getItemAt(int index)
{
	lua::LuaTable table(m_game.luaState());
	const std::vector<lang::Ptr<pf::CommerceItem>>& items = m_commerce->getItems();
	// An index outside 0..count-1 gives the empty table. Index 3 with 3 items is out, and so is
	// -1, which the first test catches before the size_t cast.
	if (index < 0 || size_t(index) >= items.size())
		return table;
	const pf::CommerceItem& item = *items[size_t(index)];
	table.setString("id", item.id());
	table.setString("name", item.title());
	table.setString("description", item.description());
	table.setNumber("type", float(item.type()));
	table.setNumber("quantity", float(int(item.quantity())));
	table.setString("price", item.price());
	return table;
}

void PurchaseGlue::setItemDescription(int index, const std::string& text)
{
	const std::vector<lang::Ptr<pf::CommerceItem>>& items = m_commerce->getItems();
	if (index >= 0 && size_t(index) < items.size())
		items[size_t(index)]->setDescription(text);
}

bool PurchaseGlue::isIapAllowed()
{
	return m_commerce->isEnabled();
}

bool PurchaseGlue::isStoreSupported()
{
	return pf::Store::isSupported();
}

void PurchaseGlue::showProductInStore(const std::string& url)
{
	pf::Store::showProductInStore(url, this);
}

void PurchaseGlue::paymentFinished(const std::string& itemId, PaymentStatus status, pf::Commerce::CommerceError error)
{
	// Until some iap method has named a callback, results are dropped without a script call.
	if (m_purchaseCallback.empty())
		return;
	lang::Debug::printf("GameLua::paymentFinished(%s,%d,%d): calling callback: %s\n", itemId.c_str(), int(status),
		int(error), m_purchaseCallback.c_str());
	// A copy: the callback may name another one for later results.
	const std::string callback = m_purchaseCallback;
	m_game.call(callback.c_str(), itemId, int(status), int(error));
}

void PurchaseGlue::initFinished(PaymentProviderStatus status)
{
	lang::Debug::printf("GameLua::initFinished(%d)\n", int(status));
	// The function is optional: it is called only when the game table defines it. The store-page
	// calls below have no such check.
	if (status == PROVIDER_AVAILABLE && !m_game.isNil("inAppPurchasingBecameAvailable"))
		m_game.call("inAppPurchasingBecameAvailable");
}

void PurchaseGlue::getPurchaseHistoryFinished(const std::string&)
{
}

void PurchaseGlue::onOpeningTheStoreFailed()
{
	m_game.call("onOpeningTheStoreFailed");
}

void PurchaseGlue::onStoreModalUIWillBeShown()
{
	m_game.call("onStoreModalUIWillBeShown");
}

void PurchaseGlue::onStoreModalUIWasHidden()
{
	m_game.call("onStoreModalUIWasHidden");
}

} // platform
