/*
 * Drives the purchase glue's script methods from Lua and checks what the script's callbacks and
 * the alert presenter receive. Each test writes a store catalogue, and sometimes a purchase
 * ledger, into the scratch documents folder, then runs a fresh TestGame over it through play. play
 * then drains the main queue so that queued outcomes reach the callbacks. play also fails a test
 * whose callback fires inside the script call itself, so outcomes must arrive only through the
 * queue. Because each play builds a new game, the ledger file is the only thing carrying purchases
 * from one play to the next, much as a restart would.
 */
#include "PlatformGlueTestSupport.h"

#include <lua/LuaException.h>
#include <pf/detail/StoreCatalogue.h>
#include <pf/detail/StoreLedger.h>

using platformtest::GlueTest;
using platformtest::TestGame;

namespace
{

// The catalogue gives each id an outcome: the sword is bought, the shield ends cancelled and the
// potion fails with store error 9.
const std::string SWORD = "org.flindor.game.growpodsmall";
const std::string SHIELD = "org.flindor.game.aimglasssmall";
const std::string POTION = "org.flindor.game.blastfallsmall";

/** Script callbacks that write down what they hear. */
const char* const RECORDING = R"(
heard = ""
function bought(id, status, err) heard = heard .. id .. "," .. status .. "," .. err .. ";" end
function onOpeningTheStoreFailed() heard = heard .. "storeFailed;" end
function onStoreModalUIWillBeShown() heard = heard .. "storeShown;" end
function onStoreModalUIWasHidden() heard = heard .. "storeHidden;" end
)";

// Products without an "outcome" field are bought and the others end as that field says.
// paymentsAllowed comes from the argument, and storeItems holds the single item, id 4242, that a
// store page can show.
std::string catalogue(bool allowed)
{
	return std::string("{\"paymentsAllowed\": ") + (allowed ? "true" : "false") + R"(, "products": [
		{"id": ")" +
		SWORD + R"(", "title": "Grow pod", "description": "Blocks grow.", "price": "0.99 EUR"},
		{"id": ")" +
		SHIELD + R"(", "title": "Aim glass", "price": "1.99 EUR", "outcome": "cancelled"},
		{"id": ")" +
		POTION + R"(", "title": "Blast fall", "price": "2.99 EUR", "outcome": "failed", "error": 9}],
	  "storeItems": [{"id": 4242, "title": "Skywarden 2", "price": "Free"}]})";
}

class PurchaseGlueTest : public GlueTest
{
protected:
	// Overwrites any catalogue an earlier case left under the same file name.
	void writeCatalogue(const std::string& text) { write(documents + "/" + pf::detail::StoreCatalogue::FILE_NAME, text); }

	/** A game (new store) that runs the script and delivers its outcomes; what the callbacks heard. */
	std::string play(const std::string& script)
	{
		// A new game table on the shared state for each call; RECORDING sets heard back to ""
		// before the script runs.
		TestGame game(state.get());
		game.run(RECORDING);
		game.run(script);
		// Anything heard before the drain means the glue called back synchronously; the test
		// records a failure and goes on.
		if (!game.getString("heard").empty())
			ADD_FAILURE() << "heard inside the call: " << game.getString("heard");
		// After the drain, heard holds every outcome the queue delivered to this game.
		drain();
		return game.getString("heard");
	}
};

} // namespace

// Each case names a catalogue (empty means none on disk), a script, the expected
// "id,status,error;" record and the expected "title|message;" alerts. Per the expectations, a
// purchase reports its id with status 1 and error 0, while failures report an empty id with status
// 2: cancelled gives 2, a store error gives 6, disabled payments or a missing catalogue give 4,
// and no item gives 5.
TEST_F(PurchaseGlueTest, OutcomesReachTheScriptCallback)
{
	const struct
	{
		const char* name;
		std::string catalogue;
		std::string script;
		std::string heard;
		std::string alerts;
	} cases[] = {
		{"purchased", catalogue(true), "iapBuyItem('" + SWORD + "', 'bought')", SWORD + ",1,0;", ""},
		{"cancelled", catalogue(true), "iapBuyItem('" + SHIELD + "', 'bought')", ",2,2;", ""},
		{"store error 9", catalogue(true), "iapBuyItem('" + POTION + "', 'bought')", ",2,6;",
			"The store failed with error 9.|;"},
		{"payments disabled", catalogue(false), "iapBuyItem('" + SWORD + "', 'bought')", ",2,4;",
			"Payment Error|In-App purchase is disabled from the device settings.;"},
		{"no catalogue", "", "iapBuyItem('" + SWORD + "', 'bought')", ",2,4;",
			"Payment Error|In-App purchase is disabled from the device settings.;"},
		{"empty id", catalogue(true), "iapBuyItem('', 'bought')", ",2,5;", "Payment Error|No items available.;"},
		{"listing with unknown ids", catalogue(true), "iapInitItemPurchase('bought')", ",2,5;", ""},
		{"nothing to restore", catalogue(true), "iapRestoreItems('bought')", ",1,0;", ""},
		{"no callback named yet", catalogue(true), "", "", ""},
		{"store page", catalogue(true), "showProductInStore('http://itunes.apple.com/app/x/id4242?mt=8')",
			"storeShown;storeHidden;", "Skywarden 2|Free;"},
		{"store page of an unknown item", catalogue(true), "showProductInStore('99')", "storeFailed;", ""},
		{"store page without a catalogue", "", "showProductInStore('4242')", "storeFailed;", ""},
	};
	// Every case starts without a ledger, with its own catalogue and with a cleared alert record,
	// so no purchase or alert leaks into the next case.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Without this, "nothing to restore" would also hear the sword bought by the "purchased"
		// case.
		std::remove((documents + "/" + pf::detail::StoreLedger::FILE_NAME).c_str());
		if (c.catalogue.empty())
			std::remove((documents + "/" + pf::detail::StoreCatalogue::FILE_NAME).c_str());
		else
			writeCatalogue(c.catalogue);
		alerts.clearShown();
		EXPECT_EQ(c.heard, play(c.script));
		EXPECT_EQ(c.alerts, alertTexts());
	}
}

// Restore reports each ledger entry with status 3, in ledger order, and then a closing ",1,0;"
// with an empty id. The entry with quantity 2 is still reported once.
TEST_F(PurchaseGlueTest, ARestoreOfThreeReportsEachThenTheEnd)
{
	writeCatalogue(catalogue(true));
	write(documents + "/" + pf::detail::StoreLedger::FILE_NAME, R"({"purchases": [
		{"transaction": "1", "product": ")" +
			SWORD + R"("},
		{"transaction": "2", "product": ")" +
			POTION + R"("},
		{"transaction": "5", "product": ")" +
			SHIELD + R"(", "quantity": 2}], "pending": []})");
	EXPECT_EQ(SWORD + ",3,0;" + POTION + ",3,0;" + SHIELD + ",3,0;,1,0;", play("iapRestoreItems('bought')"));
}

// The second purchase adds a second ledger entry for the same sword, so the last restore reports
// the sword twice before its closing record.
TEST_F(PurchaseGlueTest, APurchaseSurvivesARestartThroughTheLedger)
{
	writeCatalogue(catalogue(true));
	EXPECT_EQ(SWORD + ",1,0;", play("iapBuyItem('" + SWORD + "', 'bought')"));
	EXPECT_EQ(SWORD + ",3,0;,1,0;", play("iapRestoreItems('bought')"));
	EXPECT_EQ(SWORD + ",1,0;", play("iapBuyItem('" + SWORD + "', 'bought')"));
	EXPECT_EQ(SWORD + ",3,0;" + SWORD + ",3,0;,1,0;", play("iapRestoreItems('bought')"));
}

// The item table is empty until a listing's outcome is delivered: the count is 0 before the drain
// and 3 after it.
TEST_F(PurchaseGlueTest, ItemTablesComeFromTheLastListing)
{
	writeCatalogue(catalogue(true));
	TestGame game(state.get());
	game.run(RECORDING);
	game.run("allowed = iapIsAllowed(); store = isStoreSupported(); before = iapGetItemCount(); iapInitItemPurchase('bought')");
	EXPECT_TRUE(game.getBoolean("allowed"));
	EXPECT_TRUE(game.getBoolean("store"));
	EXPECT_EQ(0.0f, game.getNumber("before"));
	drain();
	// Indexes are truncated, so 0.9 is item 0 and 1.7 is item 1. Index 3, past the three items,
	// and -1 both give empty tables, and the description set for 3 is dropped.
	game.run(R"(
		count = iapGetItemCount()
		iapSetItemDescription(0.9, "Changed.")
		iapSetItemDescription(3, "ignored")
		first = iapGetItemAt(0)
		second = iapGetItemAt(1.7)
		past = iapGetItemAt(3)
		negative = iapGetItemAt(-1)
	)");
	EXPECT_EQ(3.0f, game.getNumber("count"));
	const lua::LuaTable first = game.getTable("first");
	EXPECT_EQ(SWORD, first.getString("id"));
	EXPECT_EQ("Grow pod", first.getString("name"));
	EXPECT_EQ("Changed.", first.getString("description"));
	EXPECT_EQ(1.0f, first.getNumber("type"));
	EXPECT_EQ(0.0f, first.getNumber("quantity"));
	EXPECT_EQ("0.99 EUR", first.getString("price"));
	EXPECT_EQ(SHIELD, game.getTable("second").getString("id"));
	EXPECT_EQ(0, game.getTable("past").size());
	EXPECT_EQ(0, game.getTable("negative").size());

	// Once a purchase of the sword is delivered, item 0's quantity goes from 0 to 1.
	game.run("iapBuyItem('" + SWORD + "', 'bought')");
	drain();
	game.run("after = iapGetItemAt(0)");
	EXPECT_EQ(1.0f, game.getTable("after").getNumber("quantity"));
}

// Wrong argument types throw from the script call itself. A callback name the table lacks is only
// looked up at delivery, so that exception comes out of MainQueue::poll.
TEST_F(PurchaseGlueTest, MisuseIsAScriptErrorAndAMissingCallbackFailsTheDelivery)
{
	writeCatalogue(catalogue(true));
	TestGame game(state.get());
	EXPECT_THROW(game.run("iapBuyItem(5)"), lua::LuaException);
	EXPECT_THROW(game.run("iapGetItemAt('x')"), lua::LuaException);
	game.run("iapBuyItem('" + SWORD + "', 'noSuchFunction')");
	EXPECT_THROW(pf::MainQueue::poll(), lua::LuaException);
}

// The game is destroyed while a purchase and a store page are still queued. The later drain must
// not throw and must show no store-page alert.
TEST_F(PurchaseGlueTest, AGameDestroyedBeforeTheOutcomeHearsNothing)
{
	writeCatalogue(catalogue(true));
	{
		TestGame game(state.get());
		game.run(RECORDING);
		game.run("iapBuyItem('" + SWORD + "', 'bought'); showProductInStore('4242')");
	}
	EXPECT_NO_THROW(drain());
	EXPECT_TRUE(alerts.shown().empty());
}
