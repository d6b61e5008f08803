/*
 * Tests the purchase and store-page services over two JSON files in the documents folder: a
 * catalogue that lists products with their scripted payment outcome, and a ledger that records
 * pending, finished and held-back transactions across starts. Each test writes those files, makes
 * Commerce objects as the game would at a start, lets queued outcomes run through drain() or
 * MainQueue::poll(), and compares what Recorder and PageRecorder heard, as "id,status,error" or
 * step names, with an expected list. Ledger tests damage the file in many ways, using editRecord
 * and replaceOnce, and check which transactions are granted, restored, held or copied aside, and
 * that each copy aside keeps the damaged text whole. A few tests call StoreCatalogue and
 * StoreLedger directly to check their parse results and their size and record limits.
 */
#include "../pf/ServiceTestSupport.h"
#include "FilesAside.h"
#include "FolderSyncFailure.h"
#include "RenameFailure.h"

#include <pf/AlertPresenter.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/MainQueue.h>
#include <pf/Store.h>
#include <pf/StoreListener.h>
#include <pf/detail/StoreCatalogue.h>
#include <pf/detail/StoreLedger.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pf::Commerce;
using pf::CommerceListener;
using pf::MainQueue;
using pf::detail::StoreCatalogue;

namespace
{

// The three products every Commerce here is made with, in this order; listings keep this order, so
// the sword comes first.
const char* const IDS[] = {"net.test.sword", "net.test.shield", "net.test.potion"};

/** Every outcome heard, as "id,status,error". */
struct Recorder : CommerceListener
{
	// Outcomes kept as "id,status,error", both enums as integers; as these tests use them, status
	// 1 comes with a granted purchase, status 3 with each product a restore returns, and ",1,0"
	// with no id ends a restore.
	std::vector<std::string> heard;
	void paymentFinished(const std::string& id, PaymentStatus status, Commerce::CommerceError error) override
	{
		heard.push_back(id + "," + std::to_string(int(status)) + "," + std::to_string(int(error)));
	}
	// The other callbacks are recorded too, so one that should not fire shows up in the compared
	// list.
	void initFinished(PaymentProviderStatus) override { heard.push_back("initFinished"); }
	void getPurchaseHistoryFinished(const std::string&) override { heard.push_back("history"); }
};

// Records the page steps in the order heard: "failed", "shown", "hidden".
struct PageRecorder : pf::StoreListener
{
	std::vector<std::string> heard;
	void onOpeningTheStoreFailed() override { heard.push_back("failed"); }
	void onStoreModalUIWillBeShown() override { heard.push_back("shown"); }
	void onStoreModalUIWasHidden() override { heard.push_back("hidden"); }
};

// Keeps every log line while it lives, as "PRIORITY tag: message", so tests can check a message's
// level and source.
struct LogLines : lang::log::Listener
{
	std::vector<std::string> lines;
	LogLines() { lang::log::addListener(this); }
	~LogLines() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& e) override
	{
		lines.push_back(std::string(lang::log::priorityToString(e.priority)) + " " + e.tag + ": " + e.message);
	}
	bool has(const std::string& text) const
	{
		for (const std::string& l : lines)
		{
			if (l.find(text) != std::string::npos)
				return true;
		}
		return false;
	}
};

// Catalogue used by most tests: the sword sells normally, the shield fails with error 5, the
// potion stays deferred; none is marked consumable, and one store page, 123456, is listed for the
// page tests.
const char* const CATALOGUE = R"({
  "products": [
    {"id": "net.test.sword", "title": "Sword", "description": "Sharp.", "price": "1.99 EUR"},
    {"id": "net.test.shield", "title": "Shield", "price": "0.99 EUR", "outcome": "failed", "error": 5},
    {"id": "net.test.potion", "title": "Potion", "price": "0.49 EUR", "outcome": "deferred"}
  ],
  "storeItems": [{"id": 123456, "title": "Skywarden 2", "price": "Free"}]
})";

/** Fresh documents and bundle roots, a scripted presenter and an empty queue for each test. */
class StoreTest : public pftest::ServiceTest
{
protected:
	// Writes into the documents folder; a test that needs the catalogue elsewhere writes it into
	// bundle directly.
	void writeCatalogue(const std::string& text) { write(documents + "/" + StoreCatalogue::FILE_NAME, text); }

	// The const_cast only adapts IDS to the constructor's parameter type; each call is a new start
	// over whatever files are on disk.
	lang::Ptr<Commerce> newCommerce() { return new Commerce(3, const_cast<const char**>(IDS), nullptr); }

	/** The text of the one copy set aside beside path ("" when there is none, or more than one). */
	std::string readAside(const std::string& path) const
	{
		// Expects exactly one copy; zero or several fails the test and yields "", so the caller's
		// comparison fails too.
		const std::vector<std::string> aside = testsupport::filesAside(path);
		EXPECT_EQ(1u, aside.size()) << path;
		return aside.size() == 1 ? read(aside[0]) : std::string();
	}

	/**
	 * One start of the game over the ledger: a restore and, at the first
	 * start, a purchase of the shield (so the ledger is saved anew). Heard in
	 * order: the pending potion granted (first start), each product restored,
	 * the shield restored (later starts), the restore's end, the shield
	 * bought (first start).
	 */
	void expectStart(int start, bool potionGranted, const std::vector<std::string>& restored, const std::string& what)
	{
		// The listener is local, so only this start's outcomes are compared; the caller's
		// catalogue must let the shield be bought and keep it non-consumable, since start 0
		// expects it granted and later starts expect it restored.
		Recorder listener;
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		if (start == 0)
			commerce->buyItemId("net.test.shield", &listener);
		// All outcomes of the restore and of the purchase run before the comparison, so the
		// expected order covers both requests.
		drain();
		std::vector<std::string> expected;
		if (start == 0 && potionGranted)
			expected.push_back("net.test.potion,1,0");
		for (const std::string& product : restored)
			expected.push_back(product + ",3,0");
		if (start > 0)
			expected.push_back("net.test.shield,3,0");
		// ",1,0" with no id is the restore's end; it comes after every restored product and before
		// the start-0 purchase.
		expected.push_back(",1,0");
		if (start == 0)
			expected.push_back("net.test.shield,1,0");
		EXPECT_EQ(expected, listener.heard) << what << ", start " << start;
	}

	/** Removes every copy set aside beside path. */
	static void removeAside(const std::string& path)
	{
		// Each damaged case begins without the copies of the one before, so counts of copies aside
		// stay per case.
		for (const std::string& aside : testsupport::filesAside(path))
			std::remove(aside.c_str());
	}

	std::vector<std::string> alertTitles() const
	{
		std::vector<std::string> titles;
		// Title and message joined by "|"; an alert with no message ends in "|".
		for (const auto& s : alerts.shown())
			titles.push_back(s.alert.title + "|" + s.alert.message);
		return titles;
	}
};

} // namespace

TEST(Store, ExtractTunesIdAndItsNumber)
{
	const std::string p = pf::Store::LINK_PREFIX;
	const struct
	{
		std::string url;
		std::string id;
		long long number;
	} cases[] = {
		{p + "app/skywarden/id123456?mt=8", "123456", 123456},
		{p + "app/skywarden/id123456", "123456", 123456},
		{p + "app/skywarden/id", p + "app/skywarden/id", 0},
		{p + "app/x/id12?a?b", "12", 12},
		{p + "id77", "77", 77},
		{"http://elsewhere.example/app/id123456", "http://elsewhere.example/app/id123456", 0},
		{p, p, 0},
		{"987654", "987654", 987654},
		{"12ab", "12ab", 12},
		{"", "", 0},
		{"99999999999999999999999", "99999999999999999999999", INT64_MAX},
	};
	// In these cases the id is the digits after "id" up to any "?", or the whole input unchanged
	// when no digits follow, the link is not under LINK_PREFIX, or it is already bare; itemNumber
	// takes leading digits ("12ab" gives 12), 0 when there are none, INT64_MAX when too large.
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.id, pf::Store::extractTunesId(c.url)) << c.url;
		EXPECT_EQ(c.number, pf::Store::itemNumber(pf::Store::extractTunesId(c.url))) << c.url;
	}
}

TEST(Store, CatalogueFaultsNameTheEntryAndMember)
{
	// Faults of the whole file: the catalogue is unusable.
	const struct
	{
		const char* text;
		const char* fault;
	} files[] = {
		{"[]", "not a JSON object"},
		{"{\"products\": [] } trailing", "not valid JSON"},
		{"{\"paymentsAllowed\": \"yes\"}", "\"paymentsAllowed\" must be a boolean"},
		{"{\"products\": {}}", "\"products\" must be an array"},
		{"{\"storeItems\": 3}", "\"storeItems\" must be an array"},
	};
	for (const auto& c : files)
	{
		// Each of these texts makes parse throw; the message must start with the file name given
		// and contain the fault.
		try
		{
			StoreCatalogue::parse(c.text, "cat.json");
			ADD_FAILURE() << "accepted: " << c.text;
		}
		catch (const std::exception& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find(c.fault)) << e.what();
			EXPECT_EQ(0u, std::string(e.what()).find("cat.json: ")) << e.what();
		}
	}

	// Faults of one entry: that entry is refused, named with its member, and the others are used.
	const std::string longId(256, 'x');
	// The long id is 256 bytes, one past the 255 an id may hold.
	const struct
	{
		std::string list;
		std::string entry;
		const char* fault;
	} entries[] = {
		{"products", "7", "products[1]: must be an object"},
		{"products", R"({"title": "t", "price": "p"})", "products[1]: \"id\" is missing"},
		{"products", R"({"id": 5, "title": "t", "price": "p"})", "products[1]: \"id\" must be a text, not a number"},
		{"products", R"({"id": "", "title": "t", "price": "p"})", "products[1]: \"id\" is empty"},
		{"products", R"({"id": ")" + longId + R"(", "title": "t", "price": "p"})", "products[1]: \"id\" is longer than 255 bytes"},
		{"products", R"({"id": "a", "title": "t\u0001", "price": "p"})", "products[1]: \"title\" holds a control character"},
		{"products", R"({"id": "a", "title": "t", "price": "p", "outcome": "lost"})", "products[1]: \"outcome\" must be"},
		{"products", R"({"id": "a", "title": "t", "price": "p", "outcome": "failed", "error": 1.5})",
			"products[1]: \"error\" must be a whole number"},
		{"products", R"({"id": "a", "title": "t", "price": "p", "error": 3})", "products[1]: \"error\" belongs to"},
		{"products", R"({"id": "a", "title": "t", "price": "p", "consumable": "yes"})",
			"products[1]: \"consumable\" must be a boolean, not a text"},
		{"products", R"({"id": "a", "title": "t", "price": "p", "consumable": 1})", "products[1]: \"consumable\" must be a boolean"},
		{"storeItems", R"({"id": "123", "title": "t", "price": "p"})", "storeItems[1]: \"id\" must be a number"},
		{"storeItems", R"({"id": -4, "title": "t", "price": "p"})", "storeItems[1]: \"id\" must be a whole number"},
		{"storeItems", R"({"id": 77.5, "title": "t", "price": "p"})", "storeItems[1]: \"id\" must be a whole number"},
		{"storeItems", R"({"id": 8, "title": 8, "price": "p"})", "storeItems[1]: \"title\" must be a text"},
	};
	for (const auto& c : entries)
	{
		// Each text holds one valid product and one valid page, with the case's entry appended as
		// index 1 of the list it names, so the kept entries prove the rest was used.
		const std::string text = R"({"products": [{"id": "net.test.kept", "title": "Kept", "price": "1"})" +
			std::string(c.list == "products" ? ", " + c.entry : "") + R"(], "storeItems": [{"id": 77, "title": "Kept", "price": "Free"})" +
			std::string(c.list == "storeItems" ? ", " + c.entry : "") + "]}";
		std::vector<std::string> refused;
		try
		{
			const StoreCatalogue catalogue = StoreCatalogue::parse(text, "cat.json", &refused);
			EXPECT_EQ(1u, catalogue.products.size()) << text;
			EXPECT_NE(nullptr, catalogue.findProduct("net.test.kept")) << text;
			EXPECT_EQ(nullptr, catalogue.findProduct("a")) << text;
			EXPECT_EQ(1u, catalogue.pages.size()) << text;
			EXPECT_NE(nullptr, catalogue.findPage(77)) << text;
		}
		catch (const std::exception& e)
		{
			ADD_FAILURE() << "the whole catalogue was refused: " << e.what();
			continue;
		}
		// Exactly one refusal, whose text starts with the file name, then the entry's list, index
		// and member.
		ASSERT_EQ(1u, refused.size()) << text;
		EXPECT_EQ(0u, refused[0].find(std::string("cat.json: ") + c.fault)) << refused[0];
	}

	// An identifier listed twice: which entry holds the product cannot be told, so neither is used.
	std::vector<std::string> refused;
	// Ids "a" and 5 each appear twice: every entry with those ids is refused and reported by index
	// in file order, while "net.test.kept" between them is kept and no page is left.
	const StoreCatalogue twice = StoreCatalogue::parse(R"({"products": [
		{"id": "a", "title": "t", "price": "p", "consumable": true},
		{"id": "net.test.kept", "title": "Kept", "price": "1"},
		{"id": "a", "title": "t", "price": "p"}],
		"storeItems": [{"id": 5, "title": "t", "price": "p"}, {"id": 5, "title": "u", "price": "p"}]})",
		"cat.json", &refused);
	EXPECT_EQ((std::vector<std::string>{"cat.json: products[0]: \"id\" is listed twice",
				  "cat.json: products[2]: \"id\" is listed twice", "cat.json: storeItems[0]: \"id\" is listed twice",
				  "cat.json: storeItems[1]: \"id\" is listed twice"}),
		refused);
	ASSERT_EQ(1u, twice.products.size());
	EXPECT_EQ("net.test.kept", twice.products[0].id);
	EXPECT_TRUE(twice.pages.empty());

	// The shared catalogue parses with no refusal; paymentsAllowed reads true when the member is
	// absent.
	const StoreCatalogue good = StoreCatalogue::parse(CATALOGUE, "c", &refused);
	EXPECT_TRUE(refused.empty());
	ASSERT_EQ(3u, good.products.size());
	EXPECT_TRUE(good.paymentsAllowed);
	EXPECT_EQ(StoreCatalogue::OUTCOME_FAILED, good.findProduct("net.test.shield")->outcome);
	EXPECT_EQ(5, good.findProduct("net.test.shield")->error);
	EXPECT_EQ("Skywarden 2", good.findPage(123456)->title);
}

TEST_F(StoreTest, ABadCatalogueIsLoggedAndDisablesTheStore)
{
	LogLines log;
	// "products" is an object here, so the whole file is refused, not one entry.
	writeCatalogue("{\"products\": {\"id\": 12}}");
	lang::Ptr<Commerce> commerce = newCommerce();
	Recorder listener;

	EXPECT_FALSE(commerce->isEnabled());
	EXPECT_FALSE(pf::Store::isSupported());
	EXPECT_TRUE(log.has("ERROR Store: The store catalogue is not usable, purchases are disabled")) << log.lines.size();
	// buyItemId returns false, yet the listener still hears one failure once the queue is polled.
	EXPECT_FALSE(commerce->buyItemId("net.test.sword", &listener));
	MainQueue::poll();
	EXPECT_EQ((std::vector<std::string>{",2,4"}), listener.heard);

	// Mended, the file is read again.
	writeCatalogue(CATALOGUE);
	// The written catalogue turns the store on without a new Commerce, since the file is read
	// again.
	EXPECT_TRUE(pf::Store::isSupported());
}

TEST_F(StoreTest, ACatalogueEntryOfAWrongTypeIsRefusedAloneWithAWarning)
{
	LogLines log;
	// The sword's "consumable" is a text, so only that entry is refused, with a warning, and the
	// shield stays sellable.
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1", "consumable": "yes"},
		{"id": "net.test.shield", "title": "Shield", "price": "1"}]})");
	lang::Ptr<Commerce> commerce = newCommerce();
	EXPECT_TRUE(commerce->isEnabled());
	EXPECT_TRUE(log.has("WARNING Store: A store catalogue entry is refused, the others are used: " + documents + "/" +
		StoreCatalogue::FILE_NAME + ": products[0]: \"consumable\" must be a boolean, not a text"))
		<< log.lines.size();
	EXPECT_FALSE(log.has("ERROR"));

	Recorder listener;
	commerce->listAvailableItems(&listener);
	drain();
	ASSERT_EQ(1u, commerce->getItems().size());
	EXPECT_EQ("net.test.shield", commerce->getItems()[0]->id());
	for (const char* id : {"net.test.shield", "net.test.sword"})
	{
		commerce->buyItemId(id, &listener);
		drain();
	}
	// The listing reports ",2,5", as in the listing test where a registered id is missing; the
	// shield's purchase goes through; the refused sword fails like an id the catalogue never
	// listed.
	EXPECT_EQ((std::vector<std::string>{",2,5", "net.test.shield,1,0", ",2,3"}), listener.heard)
		<< "the refused product is one the store does not know";
}

TEST_F(StoreTest, ADeferredPaymentWaitsInTheLedgerAndEndsAtALaterStart)
{
	writeCatalogue(CATALOGUE);
	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		// Accepted, but a deferred payment reports nothing at this start.
		EXPECT_TRUE(commerce->buyItemId("net.test.potion", &listener));
		drain();
		EXPECT_TRUE(listener.heard.empty()) << "a deferred payment reports nothing";
	}
	// The next start takes the transaction up; still deferred, it still waits.
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		// The next start's restore only ends: the potion is still deferred, not purchased.
		EXPECT_EQ((std::vector<std::string>{",1,0"}), listener.heard);
	}
	// Approved meanwhile: the start after reports it to the listener current when it arrives.
	std::string approved = CATALOGUE;
	// Ten bytes is the length of "\"deferred\"" with its quotes; the potion's outcome becomes
	// purchased for the next start.
	approved.replace(approved.find("\"deferred\""), 10, "\"purchased\"");
	writeCatalogue(approved);
	listener.heard.clear();
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		// The waiting transaction is granted to the listener given to this start's restore, before
		// the restore ends; a second restore then reports the potion as restored, since the
		// catalogue does not mark it consumable.
		EXPECT_EQ((std::vector<std::string>{"net.test.potion,1,0", ",1,0"}), listener.heard);
		listener.heard.clear();
		commerce->restoreItems(&listener);
		drain();
		EXPECT_EQ((std::vector<std::string>{"net.test.potion,3,0", ",1,0"}), listener.heard);
	}
	// None of these steps showed an alert.
	EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(StoreTest, AnOutcomeQueuedForARemovedListenerOrADestroyedStoreReachesNoOne)
{
	writeCatalogue(CATALOGUE);
	Recorder listener;
	lang::Ptr<Commerce> commerce = newCommerce();
	commerce->buyItemId("net.test.sword", &listener);
	// Removed before the queued outcome ran, so it is never told.
	commerce->removeListener(&listener);
	drain();
	EXPECT_TRUE(listener.heard.empty());

	// The purchase itself went through: a restore reports it.
	commerce->restoreItems(&listener);
	drain();
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", ",1,0"}), listener.heard);

	listener.heard.clear();
	commerce->listAvailableItems(&listener);
	// Releasing the Commerce before polling drops the queued listing: poll runs nothing.
	commerce = nullptr;
	EXPECT_EQ(0, MainQueue::poll());
	EXPECT_TRUE(listener.heard.empty());
}

TEST_F(StoreTest, AListingWithUnknownIdentifiersKeepsTheKnownProducts)
{
	writeCatalogue(R"({"products": [
		{"id": "net.test.potion", "title": "Potion", "price": "0.49"},
		{"id": "net.test.sword", "title": "Sword", "description": "Sharp.", "price": "1.99"}]})");
	lang::Ptr<Commerce> commerce = newCommerce();
	Recorder listener;
	commerce->listAvailableItems(&listener);
	// The listing arrives through the queue, so getItems() is empty until drain().
	EXPECT_TRUE(commerce->getItems().empty()) << "nothing arrives inside the call";
	drain();
	// The shield is registered but missing from the catalogue; the listing still reports ",2,5"
	// and keeps the two known products.
	EXPECT_EQ((std::vector<std::string>{",2,5"}), listener.heard);
	ASSERT_EQ(2u, commerce->getItems().size());
	// Order follows IDS (sword, then potion), not the catalogue's order.
	EXPECT_EQ("net.test.sword", commerce->getItems()[0]->id()) << "in the order the game registered them";
	EXPECT_EQ("Sharp.", commerce->getItems()[0]->description());
	EXPECT_EQ(pf::CommerceItem::ITEMTYPE_PRODUCT, commerce->getItems()[1]->type());

	// A purchase sets the item's quantity and receipt; a restore empties the receipt.
	commerce->buyItemId("net.test.sword", &listener);
	// The purchase sets quantity 1 and a receipt; the restore after it leaves the item's receipt
	// empty.
	drain();
	EXPECT_EQ(1u, commerce->getItems()[0]->quantity());
	EXPECT_FALSE(commerce->getItems()[0]->receipt().empty());
	commerce->restoreItems(&listener);
	drain();
	EXPECT_TRUE(commerce->getItems()[0]->receipt().empty());
}

TEST_F(StoreTest, FailedPurchasesAlertUnlessCancelledAndMapTheStoreCode)
{
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1", "outcome": "cancelled"},
		{"id": "net.test.shield", "title": "Shield", "price": "1", "outcome": "failed", "error": 3},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "outcome": "failed", "error": 0}]})");
	lang::Ptr<Commerce> commerce = newCommerce();
	Recorder listener;
	// A cancelled purchase fails without an alert; error 3, error 0 and an unknown id each fail
	// with an alert, so three alerts for four failures.
	for (const char* id : {"net.test.sword", "net.test.shield", "net.test.potion", "net.test.unknown"})
	{
		commerce->buyItemId(id, &listener);
		drain();
	}
	// Cancelled gives ",2,2", error 3 gives ",2,3", error 0 gives ",2,6", and the unknown id
	// ",2,3".
	EXPECT_EQ((std::vector<std::string>{",2,2", ",2,3", ",2,6", ",2,3"}), listener.heard);
	EXPECT_EQ((std::vector<std::string>{"The purchase identifier was invalid.|", "Cannot connect to the store.|",
				  "The purchase identifier was invalid.|"}),
		alertTitles());
	EXPECT_EQ(std::string::npos, read(documents + "/" + pf::detail::StoreLedger::FILE_NAME).find("net.test"))
		<< "failed transactions leave nothing in the ledger";
}

TEST_F(StoreTest, ACorruptLedgerIsMovedAsideAndTheStoreGoesOn)
{
	LogLines log;
	writeCatalogue(CATALOGUE);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// A record with a transaction but no product makes the whole ledger unusable.
	write(ledger, "{\"purchases\": [{\"transaction\": \"1\"}]}");
	lang::Ptr<Commerce> commerce = newCommerce();
	EXPECT_TRUE(log.has("The store ledger is not usable"));
	// The file is moved aside unchanged and the store starts from an empty ledger.
	EXPECT_EQ("{\"purchases\": [{\"transaction\": \"1\"}]}", readAside(ledger));

	Recorder listener;
	commerce->buyItemId("net.test.sword", &listener);
	drain();
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0"}), listener.heard);
	// The purchase after that is saved in a fresh ledger holding one record.
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(1u, saved.purchases.size());
	EXPECT_EQ("net.test.sword", saved.purchases[0].product);
}

TEST_F(StoreTest, TheStorePageShowsTheItemAndReportsEachStep)
{
	LogLines log;
	PageRecorder page;
	// The scripted presenter answers "Buy" to the page's alert.
	alerts.setAnswers("Buy");

	// No catalogue: no store to open.
	pf::Store::showProductInStore("123456", &page);
	// No catalogue exists yet; the failure is reported through the queue, not inside the call.
	EXPECT_TRUE(page.heard.empty());
	drain();
	EXPECT_EQ((std::vector<std::string>{"failed"}), page.heard);

	writeCatalogue(CATALOGUE);
	page.heard.clear();
	// A full link under LINK_PREFIX resolves to page 123456, like the bare number.
	pf::Store::showProductInStore(std::string(pf::Store::LINK_PREFIX) + "app/x/id123456?mt=8", &page);
	// One poll delivers "shown" before the alert is presented; the next presents the alert, with
	// title and price, and reports "hidden".
	MainQueue::poll();
	EXPECT_EQ((std::vector<std::string>{"shown"}), page.heard) << "the page shows after the listener heard";
	EXPECT_TRUE(alerts.shown().empty());
	MainQueue::poll();
	EXPECT_EQ((std::vector<std::string>{"shown", "hidden"}), page.heard);
	EXPECT_EQ((std::vector<std::string>{"Skywarden 2|Free"}), alertTitles());
	ASSERT_EQ(1u, alerts.shown().size());
	EXPECT_EQ((std::vector<std::string>{"Buy", "Close"}), alerts.shown()[0].alert.buttons);

	page.heard.clear();
	// A number with no page fails and logs a warning.
	pf::Store::showProductInStore("654321", &page);
	drain();
	EXPECT_EQ((std::vector<std::string>{"failed"}), page.heard);
	EXPECT_TRUE(log.has("WARNING Store: Product not found in the Store"));

	page.heard.clear();
	pf::Store::showProductInStore("123456", &page);
	// A listener removed before the queue runs hears none of the steps.
	pf::Store::removeListener(&page);
	drain();
	EXPECT_TRUE(page.heard.empty());
}

TEST_F(StoreTest, ARestoreReturnsOnlyWhatCanBeRestoredNotTheConsumables)
{
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1"},
		{"id": "net.test.shield", "title": "Shield", "price": "1", "consumable": false},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})");
	const StoreCatalogue catalogue = StoreCatalogue::parse(read(documents + "/" + StoreCatalogue::FILE_NAME), "c");
	// No "consumable" member means not consumable.
	EXPECT_FALSE(catalogue.findProduct("net.test.sword")->consumable) << "not consumable unless the catalogue says so";
	EXPECT_TRUE(catalogue.findProduct("net.test.potion")->consumable);

	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		// The potion is bought twice and granted twice; the restore after returns only the sword
		// and shield, in IDS order.
		for (const char* id : {"net.test.potion", "net.test.sword", "net.test.potion", "net.test.shield"})
		{
			commerce->buyItemId(id, &listener);
			drain();
		}
		EXPECT_EQ((std::vector<std::string>{"net.test.potion,1,0", "net.test.sword,1,0", "net.test.potion,1,0",
					  "net.test.shield,1,0"}),
			listener.heard)
			<< "a consumable is bought as often as the player likes";
		listener.heard.clear();
		commerce->restoreItems(&listener);
		drain();
		EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", "net.test.shield,3,0", ",1,0"}), listener.heard);
	}
	// The next start restores the same, from the ledger.
	listener.heard.clear();
	// A new Commerce gets the same answer from the saved ledger.
	lang::Ptr<Commerce> commerce = newCommerce();
	commerce->restoreItems(&listener);
	drain();
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", "net.test.shield,3,0", ",1,0"}), listener.heard);
}

TEST_F(StoreTest, APurchaseTheLedgerCouldNotReadBackFailsAndEarlierOnesStayRestorable)
{
	writeCatalogue(CATALOGUE);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->buyItemId("net.test.sword", &listener);
		drain();
		ASSERT_EQ((std::vector<std::string>{"net.test.sword,1,0"}), listener.heard);
		listener.heard.clear();
		// A control character, an embedded zero byte (explicit length 15) and a 256-byte id:
		// buyItemId accepts each call, but every purchase fails with ",2,3" and none reaches the
		// ledger.
		for (const std::string& id : {std::string("net.test.\x01sword"), std::string("net.test.\0sword", 15),
				 std::string(256, 'x')})
		{
			EXPECT_TRUE(commerce->buyItemId(id, &listener));
			drain();
		}
		EXPECT_EQ((std::vector<std::string>{",2,3", ",2,3", ",2,3"}), listener.heard);
		EXPECT_EQ(std::string::npos, read(ledger).find("\\u0001")) << read(ledger);
	}
	// The numbers run out: the ledger keeps the last one it can read back.
	std::string text = read(ledger);
	// The saved text is expected to hold "nextTransaction": followed by a comma; the value up to
	// that comma is swapped.
	const size_t counter = text.find("\"nextTransaction\":");
	ASSERT_NE(std::string::npos, counter) << text;
	// 4503599627370495 is 2^52 - 1; the test expects one more purchase to succeed at that number
	// and the next to fail with ",2,6".
	text.replace(counter, text.find(',', counter) - counter, "\"nextTransaction\":4503599627370495");
	write(ledger, text);
	listener.heard.clear();
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->buyItemId("net.test.sword", &listener);
		drain();
		commerce->buyItemId("net.test.sword", &listener);
		drain();
		EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0", ",2,6"}), listener.heard);
	}
	// Every start reads the whole ledger: no purchase vanished.
	listener.heard.clear();
	lang::Ptr<Commerce> commerce = newCommerce();
	commerce->restoreItems(&listener);
	drain();
	// Both sword purchases, one from each earlier start, come back, and no copy aside was made.
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", "net.test.sword,3,0", ",1,0"}), listener.heard);
	EXPECT_TRUE(testsupport::filesAside(ledger).empty()) << "nothing was moved aside";
}

TEST_F(StoreTest, APartlyBadLedgerKeepsItsValidRecords)
{
	LogLines log;
	writeCatalogue(CATALOGUE);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// Damage of several kinds: a text counter, a control character in a product, a repeated
	// transaction "1", a text in place of a record, a zero quantity, and a number for the pending
	// list.
	const std::string damaged = R"({"nextTransaction": "seven",
	  "purchases": [
		{"transaction": "1", "product": "net.test.sword"},
		{"transaction": "2", "product": "net.test.\u0001shield"},
		{"transaction": "3", "product": "net.test.shield", "quantity": 2},
		{"transaction": "1", "product": "net.test.potion"},
		"not a record",
		{"transaction": "6", "product": "net.test.sword", "quantity": 0}],
	  "pending": 12})";
	write(ledger, damaged);
	lang::Ptr<Commerce> commerce = newCommerce();
	EXPECT_TRUE(log.has("ERROR Store: The store ledger is not usable")) << log.lines.size();
	EXPECT_TRUE(log.has("purchases[1]: \"product\" holds a control character"));
	EXPECT_TRUE(log.has("purchases[3]: \"transaction\" is listed twice"));
	// The whole damaged text is copied aside, since the records left out exist nowhere else.
	EXPECT_EQ(damaged, readAside(ledger)) << "the records left out are kept aside";

	Recorder listener;
	commerce->restoreItems(&listener);
	drain();
	// Only transactions 1 (sword) and 3 (shield, quantity 2) survive.
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", "net.test.shield,3,0", ",1,0"}), listener.heard);

	// The counter goes on behind every transaction it read.
	commerce->buyItemId("net.test.sword", &listener);
	drain();
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(3u, saved.purchases.size());
	// The new purchase is transaction 4, one past the 3 read, so record 6, dropped for its zero
	// quantity, did not move the counter.
	EXPECT_EQ("4", saved.purchases[2].transaction);
	EXPECT_EQ(2, saved.purchases[1].quantity);
}

TEST_F(StoreTest, ALedgerReadInPartIsNotReplacedBeforeItIsCopiedAside)
{
	writeCatalogue(CATALOGUE);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	const std::string damaged = R"({"nextTransaction": 3, "purchases": [
		{"transaction": "1", "product": "net.test.sword"},
		{"transaction": "2", "product": "net.test.\u0001shield"}], "pending": []})";
	write(ledger, damaged);
	Recorder listener;
	lang::Ptr<Commerce> commerce;
	{
		// The copy aside cannot be put in place; the ledger itself could be.
		testsupport::RenameFailure failure(ledger + ".bad");
		// While the RenameFailure above lives, renames onto ledger + ".bad" fail; other renames,
		// such as the ledger's own save, go through.
		commerce = newCommerce();
		commerce->buyItemId("net.test.sword", &listener);
		drain();
		// Two refused copies: one when the start reads the damaged ledger, one before the purchase
		// would save.
		EXPECT_EQ(2, failure.failures()) << "the copy at the start and the one before the save";
	}
	// The save was not made because the copy aside could not be made first, so the purchase fails
	// with ",2,6" and an alert.
	EXPECT_EQ((std::vector<std::string>{",2,6"}), listener.heard) << "not recorded, so not purchased";
	EXPECT_EQ((std::vector<std::string>{"The purchase could not be recorded.|"}), alertTitles());
	EXPECT_EQ(damaged, read(ledger)) << "the only copy of the record left out stays";
	EXPECT_TRUE(testsupport::filesAside(ledger).empty());

	// Once the copy can be made, the saves go on.
	listener.heard.clear();
	commerce->buyItemId("net.test.sword", &listener);
	drain();
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0"}), listener.heard);
	// With renames working again, the damaged text is copied aside first, then the ledger is saved
	// with the kept sword (transaction 1) and the new purchase.
	EXPECT_EQ(damaged, readAside(ledger));
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(2u, saved.purchases.size());
	EXPECT_EQ("1", saved.purchases[0].transaction);
	EXPECT_EQ("net.test.sword", saved.purchases[1].product);
}

TEST_F(StoreTest, APurchaseCountsOnlyOnceItsRecordIsSaved)
{
	// The catalogue in the bundle: the documents folder is unreachable for a while.
	write(bundle + "/" + StoreCatalogue::FILE_NAME, CATALOGUE);
	// The catalogue lives in the bundle, so the store still works while documents is unreachable.
	const std::string away = documents + ".away";
	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->buyItemId("net.test.sword", &listener);
		// The disk goes away before the store finishes the payment.
		ASSERT_EQ(0, std::rename(documents.c_str(), away.c_str()));
		// The folder was moved away after the purchase was requested but before its outcome ran,
		// and a plain file now takes its name, so the ledger cannot be written.
		std::ofstream(documents) << "not a folder";
		drain();
		EXPECT_EQ((std::vector<std::string>{",2,6"}), listener.heard) << "not recorded, so not purchased";
		EXPECT_EQ((std::vector<std::string>{"The purchase could not be recorded.|"}), alertTitles());
		listener.heard.clear();
		commerce->restoreItems(&listener);
		drain();
		// The failed transaction is not in the ledger, so this restore returns nothing.
		EXPECT_EQ((std::vector<std::string>{",1,0"}), listener.heard);
	}
	// Puts the folder back so later starts see the ledger again.
	ASSERT_EQ(0, std::remove(documents.c_str()));
	ASSERT_EQ(0, std::rename(away.c_str(), documents.c_str()));

	// The next start takes the transaction up and grants it once; the start after only restores it.
	for (int start = 0; start < 2; ++start)
	{
		listener.heard.clear();
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		// Start 0 grants the sword (status 1) and start 1 restores it (status 3): granted once.
		EXPECT_EQ((std::vector<std::string>{start == 0 ? "net.test.sword,1,0" : "net.test.sword,3,0", ",1,0"}), listener.heard)
			<< "start " << start;
	}
}

TEST_F(StoreTest, APurchaseWhoseLedgerFolderCannotBeSyncedIsGrantedExactlyOnce)
{
	// The saves rename the ledger into place, then the folder's sync fails:
	// the file says "purchased", so the purchase is granted now and never
	// again (a consumable is not restored), whatever the later starts do.
	writeCatalogue(R"({"products": [{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})");
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	Recorder listener;
	{
		// While this lives, syncing the folder after a save fails; the test expects both saves of
		// the purchase to hit it.
		testsupport::FolderSyncFailure failure;
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->buyItemId("net.test.potion", &listener);
		drain();
		EXPECT_EQ(2, failure.failures()) << "both saves of the purchase (pending, purchased) hit the failure";
	}
	for (int start = 0; start < 3; ++start)
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
	}
	// One grant at the purchase, then three restores that return nothing, the potion being
	// consumable; no alert, and the ledger holds it as a purchase with nothing pending.
	EXPECT_EQ((std::vector<std::string>{"net.test.potion,1,0", ",1,0", ",1,0", ",1,0"}), listener.heard);
	EXPECT_TRUE(alerts.shown().empty());
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(1u, saved.purchases.size());
	EXPECT_EQ("net.test.potion", saved.purchases[0].product);
	EXPECT_TRUE(saved.pending.empty());
}

TEST_F(StoreTest, ARestoreGoesByTheKindRecordedWithThePurchaseWhateverTheCatalogueSaysLater)
{
	const std::string catalogue = R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1"},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})";
	writeCatalogue(catalogue);
	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		for (const char* id : {"net.test.potion", "net.test.sword"})
			commerce->buyItemId(id, &listener);
		drain();
		ASSERT_EQ((std::vector<std::string>{"net.test.potion,1,0", "net.test.sword,1,0"}), listener.heard);
	}
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(2u, saved.purchases.size());
	// The kind is stored with each purchase: consumable for the potion, non-consumable for the
	// sword.
	EXPECT_EQ(pf::detail::StoreLedger::KIND_CONSUMABLE, saved.purchases[0].kind);
	EXPECT_EQ(pf::detail::StoreLedger::KIND_NON_CONSUMABLE, saved.purchases[1].kind);

	const std::string catalogueFile = documents + "/" + StoreCatalogue::FILE_NAME;
	const struct
	{
		const char* name;
		std::string text; // empty: no catalogue
	} catalogues[] = {
		{"the same catalogue", catalogue},
		{"no catalogue", ""},
		{"an unusable catalogue", "{\"products\": "},
		{"the potion's entry refused", R"({"products": [
			{"id": "net.test.sword", "title": "Sword", "price": "1"},
			{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": "yes"}]})"},
		{"the potion no longer consumable", R"({"products": [
			{"id": "net.test.sword", "title": "Sword", "price": "1", "consumable": true},
			{"id": "net.test.potion", "title": "Potion", "price": "1"}]})"},
	};
	// The catalogue varies from the same one to none, an unusable one, the potion's entry refused,
	// and the two kinds swapped; each restore still returns the sword alone.
	for (const auto& c : catalogues)
	{
		if (c.text.empty())
			std::remove(catalogueFile.c_str());
		else
			writeCatalogue(c.text);
		listener.heard.clear();
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", ",1,0"}), listener.heard) << c.name;
	}
}

TEST_F(StoreTest, APurchaseFinishedAfterTheCatalogueChangedKeepsTheKindItWasBoughtAs)
{
	// Bought as a consumable while deferred; approved later, when the
	// catalogue sells it as lasting and the sword as a consumable.
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1", "outcome": "deferred"},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true, "outcome": "deferred"}]})");
	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		for (const char* id : {"net.test.potion", "net.test.sword"})
			commerce->buyItemId(id, &listener);
		drain();
		// Both purchases are deferred, so nothing is heard at this start.
		EXPECT_TRUE(listener.heard.empty());
	}
	// Kinds reversed against what the purchases were made as.
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1", "consumable": true},
		{"id": "net.test.potion", "title": "Potion", "price": "1"}]})");
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		// Both are granted at the next start, and the ledger keeps the potion consumable and the
		// sword non-consumable.
		EXPECT_EQ((std::vector<std::string>{"net.test.potion,1,0", "net.test.sword,1,0", ",1,0"}), listener.heard);
	}
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
	ASSERT_EQ(2u, saved.purchases.size());
	EXPECT_EQ(pf::detail::StoreLedger::KIND_CONSUMABLE, saved.purchases[0].kind);
	EXPECT_EQ(pf::detail::StoreLedger::KIND_NON_CONSUMABLE, saved.purchases[1].kind);

	// The start after restores the sword only.
	listener.heard.clear();
	lang::Ptr<Commerce> commerce = newCommerce();
	commerce->restoreItems(&listener);
	drain();
	// The later restore returns the sword only.
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", ",1,0"}), listener.heard);
}

TEST_F(StoreTest, APurchaseOfAnOlderLedgerWithoutItsKindIsRestoredOnlyWhenTheCatalogueSaysItIsNotConsumable)
{
	// Written before the kinds were recorded.
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// Three purchases with no kind recorded.
	write(ledger, R"({"nextTransaction": 4, "purchases": [
		{"transaction": "1", "product": "net.test.sword", "quantity": 1},
		{"transaction": "2", "product": "net.test.potion", "quantity": 1},
		{"transaction": "3", "product": "net.test.shield", "quantity": 1}], "pending": []})");
	const struct
	{
		const char* name;
		std::string catalogue; // empty: no catalogue
		std::vector<std::string> restored;
		bool heldBack; // a purchase held back is logged
	} cases[] = {
		{"the catalogue lists both", R"({"products": [
			{"id": "net.test.sword", "title": "Sword", "price": "1"},
			{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true},
			{"id": "net.test.shield", "title": "Shield", "price": "1", "consumable": false}]})",
			{"net.test.sword,3,0", "net.test.shield,3,0", ",1,0"}, false},
		{"the shield is not listed", R"({"products": [
			{"id": "net.test.sword", "title": "Sword", "price": "1"},
			{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})",
			{"net.test.sword,3,0", ",1,0"}, true},
		{"the potion's entry is refused", R"({"products": [
			{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": "yes"}]})",
			{",1,0"}, true},
		{"no catalogue", "", {",1,0"}, true},
	};
	// Each case starts from no catalogue; in these cases a purchase is restored when the catalogue
	// lists it as not consumable, the potion listed consumable is silently skipped, and one the
	// catalogue does not tell is held back with a warning.
	for (const auto& c : cases)
	{
		std::remove((documents + "/" + StoreCatalogue::FILE_NAME).c_str());
		if (!c.catalogue.empty())
			writeCatalogue(c.catalogue);
		// A LogLines per case, so each case's warning is checked on its own.
		LogLines log;
		Recorder listener;
		lang::Ptr<Commerce> commerce = newCommerce();
		commerce->restoreItems(&listener);
		drain();
		EXPECT_EQ(c.restored, listener.heard) << c.name;
		EXPECT_EQ(c.heldBack, log.has("WARNING Commerce: The purchase of net.test.")) << c.name;
	}
}

namespace
{

// Three non-consumable products and a consumable potion that stays deferred, so buying all four
// leaves three purchases and one pending record.
const char* const LASTING = R"({"products": [
	{"id": "net.test.sword", "title": "Sword", "price": "1"},
	{"id": "net.test.shield", "title": "Shield", "price": "1"},
	{"id": "net.test.helmet", "title": "Helmet", "price": "1"},
	{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true, "outcome": "deferred"}]})";

/** The text with the record of that transaction changed by edit (given the record's text). */
std::string editRecord(std::string text, const std::string& transaction,
	const std::function<std::string(const std::string&)>& edit)
{
	// Matches the compact form the ledger writes, "{\"transaction\":\"N\"", and ends at the first
	// "}", which holds while records contain no nested objects.
	const size_t at = text.find("{\"transaction\":\"" + transaction + "\"");
	const size_t end = text.find('}', at);
	// A missing record gives a marker text, so the case fails on its expectations rather than
	// slicing at npos.
	if (at == std::string::npos || end == std::string::npos)
		return "(no record " + transaction + ")";
	return text.substr(0, at) + edit(text.substr(at, end + 1 - at)) + text.substr(end + 1);
}

} // namespace

TEST_F(StoreTest, ADamagedLedgerKeepsEveryRecordThatStillReads)
{
	writeCatalogue(LASTING);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	{
		Recorder listener;
		lang::Ptr<Commerce> commerce = newCommerce();
		for (const char* id : {"net.test.sword", "net.test.shield", "net.test.helmet", "net.test.potion"})
			commerce->buyItemId(id, &listener);
		drain();
		ASSERT_EQ((std::vector<std::string>{"net.test.sword,1,0", "net.test.shield,1,0", "net.test.helmet,1,0"}),
			listener.heard);
	}
	const std::string clean = read(ledger);
	// The potion, deferred, is transaction 4, the first record of the pending list.
	ASSERT_NE(std::string::npos, clean.find("\"pending\":[\n{\"transaction\":\"4\"")) << clean;
	// The first record starts at byte 36, so the file's head is the 36 bytes before it; one case
	// zero-fills exactly those.
	ASSERT_EQ(36u, clean.find("{\"transaction\":\"1\"")) << "the head of the file: " << clean;

	// Transaction 2 nested 1,200 deep or zero-filled loses the shield; a zero-filled head or a
	// digit for the first byte loses nothing; a cut inside transaction 3 loses the helmet and the
	// pending potion; 17 MiB of padding after the lists loses nothing.
	const struct
	{
		const char* name;
		std::string text;
		std::vector<std::string> restored;
		size_t pending;
	} cases[] = {
		{"a record nested deeper than the JSON reader goes (valid JSON)",
			editRecord(clean, "2",
				[](const std::string& r) {
					return r.substr(0, r.size() - 1) + ",\"note\":" + std::string(1200, '[') + std::string(1200, ']') + "}";
				}),
			{"net.test.sword,3,0", "net.test.helmet,3,0", ",1,0"}, 1},
		{"zero bytes inside a record",
			editRecord(clean, "2", [](std::string r) { return r.replace(20, 16, std::string(16, '\0')); }),
			{"net.test.sword,3,0", "net.test.helmet,3,0", ",1,0"}, 1},
		{"zero bytes over the file's head",
			std::string(36, '\0') + clean.substr(36), {"net.test.sword,3,0", "net.test.shield,3,0", "net.test.helmet,3,0", ",1,0"}, 1},
		{"the file's first byte overwritten by a digit (a valid value, then more)", "7" + clean.substr(1),
			{"net.test.sword,3,0", "net.test.shield,3,0", "net.test.helmet,3,0", ",1,0"}, 1},
		{"a file cut short", clean.substr(0, clean.find("\"transaction\":\"3\"") + 10), {"net.test.sword,3,0", "net.test.shield,3,0", ",1,0"}, 0},
		{"a file over 16 MiB",
			clean.substr(0, clean.rfind(']')) + "],\"padding\":\"" + std::string(17 << 20, 'x') + "\"}\n",
			{"net.test.sword,3,0", "net.test.shield,3,0", "net.test.helmet,3,0", ",1,0"}, 1},
	};
	for (const auto& c : cases)
	{
		removeAside(ledger);
		// Each case writes its text over the ledger the last case saved.
		write(ledger, c.text);
		LogLines log;
		Recorder listener;
		{
			lang::Ptr<Commerce> commerce = newCommerce();
			// Made before the Commerce so the start's error is caught.
			EXPECT_TRUE(log.has("ERROR Store: The store ledger is not usable in full, its valid records are kept")) << c.name;
			commerce->restoreItems(&listener);
			drain();
			EXPECT_EQ(c.restored, listener.heard) << c.name;
			// Compared with == inside EXPECT_TRUE, so a mismatch prints only the case name rather
			// than up to 17 MiB of text.
			EXPECT_TRUE(readAside(ledger) == c.text) << c.name << ": the damaged file is kept whole aside";

			// The next save writes what was kept, and the start after reads all of it.
			listener.heard.clear();
			commerce->buyItemId("net.test.sword", &listener);
			drain();
			EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0"}), listener.heard) << c.name;
		}
		std::vector<std::string> dropped;
		// The ledger this case saved must read back with nothing dropped.
		const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger, &dropped);
		EXPECT_TRUE(dropped.empty()) << c.name << ": " << (dropped.empty() ? "" : dropped[0]);
		// c.restored also counts the restore's ",1,0" end, which matches the one sword bought
		// after it: three restored products plus the end give four saved purchases.
		EXPECT_EQ(c.restored.size(), saved.purchases.size()) << c.name;
		EXPECT_EQ(c.pending, saved.pending.size()) << c.name;
		// In every case the new purchase is transaction 5, past all four numbers the first buys
		// handed out, even when a record was lost.
		EXPECT_EQ("5", saved.purchases.back().transaction) << c.name << ": no transaction number is handed out twice";
	}
}

namespace
{

/** The text with the first from replaced by to ("(no ...)" when it holds no from). */
std::string replaceOnce(std::string text, const std::string& from, const std::string& to)
{
	// A marker text when from is absent, so the case fails visibly instead of testing an unchanged
	// ledger.
	const size_t at = text.find(from);
	if (at == std::string::npos)
		return "(no " + from + " in the ledger)";
	return text.replace(at, from.size(), to);
}

/** How often needle occurs in text. */
size_t occurrences(const std::string& text, const std::string& needle)
{
	size_t n = 0;
	// Advances past each hit, so matches do not overlap.
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
		++n;
	return n;
}

} // namespace

TEST_F(StoreTest, EveryPaidTransactionOfADamagedLedgerIsGrantedExactlyOnce)
{
	// The sword was bought; the potion, a consumable, was paid, but the
	// program ended before its transaction was finished: the next start
	// grants it, once. A damaged ledger grants each record as its state
	// says, or, when that cannot be told, holds it back: kept in the ledger
	// and logged, never granted and never dropped.
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1"},
		{"id": "net.test.shield", "title": "Shield", "price": "1"},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})");
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// The ledger as the current writer writes it: the sword bought (transaction 1) and the potion
	// pending (transaction 2), counter at 3.
	pf::detail::StoreLedger written;
	written.nextTransaction = 3;
	written.purchases.push_back({"1", "net.test.sword", 1, pf::detail::StoreLedger::KIND_NON_CONSUMABLE});
	written.pending.push_back({"2", "net.test.potion", 1, pf::detail::StoreLedger::KIND_CONSUMABLE});
	const std::string clean = written.toText();
	// As the earlier writers wrote it: one record a line with its kind, and
	// before that on one line, without kinds.
	const std::string older = "{\"nextTransaction\":3,\n\"purchases\":[\n"
							  "{\"transaction\":\"1\",\"product\":\"net.test.sword\",\"quantity\":1,\"consumable\":false}\n"
							  "],\n\"pending\":[\n"
							  "{\"transaction\":\"2\",\"product\":\"net.test.potion\",\"quantity\":1,\"consumable\":true}\n"
							  "]}\n";
	const std::string oldest = "{\"nextTransaction\":3,\"purchases\":[{\"transaction\":\"1\",\"product\":\"net.test.sword\","
							   "\"quantity\":1}],\"pending\":[{\"transaction\":\"2\",\"product\":\"net.test.potion\",\"quantity\":1}]}\n";
	// The pending list's name, the target of most damages below.
	const std::string pendingList = "\"pending\":[";

	// In the current layout each record carries its state, so damage to the list names still
	// grants the potion; in the earlier layout only the list tells the state, so losing the
	// pending list's name holds the potion back, and running the lists together makes it read as
	// bought.
	const struct
	{
		const char* name;
		std::string text;
		bool damaged; // logged and copied aside
		const char* potion; // "granted", "held" (back) or "bought" (read as a finished purchase)
		bool swordRestored; // else held back
	} cases[] = {
		{"the ledger as written", clean, false, "granted", true},
		{"the pending list's name changed by one byte", replaceOnce(clean, pendingList, "\"pendinf\":["), true, "granted", true},
		{"the pending list's name overwritten by zero bytes", replaceOnce(clean, pendingList, std::string(pendingList.size(), '\0')),
			true, "granted", true},
		{"the two lists run together (no pending list)", replaceOnce(clean, "\n],\n" + pendingList + "\n", ",\n"), true, "granted", true},
		{"a member the reader does not know", replaceOnce(clean, ",\n\"purchases\"", ",\n\"note\":\"x\",\n\"purchases\""), true, "granted",
			true},
		{"a record whose state is not that of its list", replaceOnce(clean, "\"state\":\"pending\"", "\"state\":\"purchased\""), true,
			"held", true},
		{"a ledger of the earlier layout", older, false, "granted", true},
		{"a ledger of the first layout", oldest, false, "granted", true},
		{"the earlier layout, the pending list's name changed by one byte", replaceOnce(older, pendingList, "\"pendinf\":["), true,
			"held", true},
		{"the earlier layout, the pending list's name overwritten by zero bytes",
			replaceOnce(older, pendingList, std::string(pendingList.size(), '\0')), true, "held", true},
		{"the earlier layout, the two lists run together", replaceOnce(older, "\n],\n" + pendingList + "\n", ",\n"), true, "bought",
			true},
	};
	for (const auto& c : cases)
	{
		removeAside(ledger);
		write(ledger, c.text);
		// Three starts; the first buys the shield, so the ledger is saved anew.
		for (int start = 0; start < 3; ++start)
		{
			// The first start buys the shield, transaction 3, so the ledger is saved anew; the
			// later starts check that the saved ledger reads the same way.
			LogLines log;
			expectStart(start, std::string(c.potion) == "granted",
				c.swordRestored ? std::vector<std::string>{"net.test.sword"} : std::vector<std::string>{}, c.name);
			// Damage is logged only at the first start; the ledger saved then reads whole.
			EXPECT_EQ(c.damaged && start == 0, log.has("ERROR Store: The store ledger is not usable in full"))
				<< c.name << ", start " << start;
			EXPECT_EQ(std::string(c.potion) == "held" || !c.swordRestored, log.has("ERROR Store: Transaction"))
				<< c.name << ", start " << start << ": a record held back is logged at every start";
		}
		// The damaged file is kept whole aside; every record stays in the ledger, once.
		const std::vector<std::string> aside = testsupport::filesAside(ledger);
		EXPECT_EQ(c.damaged ? 1u : 0u, aside.size()) << c.name;
		if (c.damaged && aside.size() == 1)
		{
			EXPECT_TRUE(read(aside[0]) == c.text) << c.name;
		}
		// Transactions 1 and 2 from the file and 3 from the shield each appear exactly once in the
		// saved text, whatever the damage.
		const std::string saved = read(ledger);
		for (const char* t : {"\"transaction\":\"1\"", "\"transaction\":\"2\"", "\"transaction\":\"3\""})
			EXPECT_EQ(1u, occurrences(saved, t)) << c.name << ": " << t << " in " << saved;
		std::vector<std::string> dropped;
		pf::detail::StoreLedger::parse(saved, ledger, &dropped);
		EXPECT_TRUE(dropped.empty()) << c.name << ": " << (dropped.empty() ? "" : dropped[0]);
	}
}

TEST_F(StoreTest, AnEarlierLedgerKeepsWhatItsIntactListsTellThroughAnyDamage)
{
	// A ledger of the layout before records carried their state: the sword
	// and the amulet kept for good, the gem used up, the potion paid but not
	// yet granted. A record without a state takes the state of the list
	// whose name was read intact before it, with nothing damaged between
	// them; only the records no intact list tells are held back.
	writeCatalogue(R"({"products": [
		{"id": "net.test.sword", "title": "Sword", "price": "1"},
		{"id": "net.test.shield", "title": "Shield", "price": "1"},
		{"id": "net.test.amulet", "title": "Amulet", "price": "1"},
		{"id": "net.test.gem", "title": "Gem", "price": "1", "consumable": true},
		{"id": "net.test.potion", "title": "Potion", "price": "1", "consumable": true}]})");
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// The amulet's record is the target of the per-record damages below.
	const std::string amulet = "{\"transaction\":\"2\",\"product\":\"net.test.amulet\",\"quantity\":1,\"consumable\":false}";
	const std::string older = "{\"nextTransaction\":5,\n\"purchases\":[\n"
							  "{\"transaction\":\"1\",\"product\":\"net.test.sword\",\"quantity\":1,\"consumable\":false},\n" +
		amulet +
		",\n"
		"{\"transaction\":\"3\",\"product\":\"net.test.gem\",\"quantity\":1,\"consumable\":true}\n"
		"],\n\"pending\":[\n"
		"{\"transaction\":\"4\",\"product\":\"net.test.potion\",\"quantity\":1,\"consumable\":true}\n"
		"]}\n";
	std::string firstByte = older;
	// 'X' replaces the opening brace; the test expects that to lose nothing.
	firstByte[0] = 'X';
	// 1,100 nested arrays inside the amulet's record, deeper than the reader goes.
	const std::string deep = replaceOnce(older, amulet,
		amulet.substr(0, amulet.size() - 1) + ",\"deep\":" + std::string(1100, '[') + std::string(1100, ']') + "}");

	// What becomes of each transaction: "restored" (a purchase kept for
	// good), "bought" (a purchase used up), "granted" (pending, granted at
	// the first start), "held", or "unread" (damaged itself, or past the
	// bytes the reader reads; the copy aside keeps it).
	const struct
	{
		const char* name;
		std::string text;
		const char* sword;
		const char* amulet;
		const char* gem;
		const char* potion;
	} cases[] = {
		{"as written", older, "restored", "restored", "bought", "granted"},
		{"its first byte overwritten", firstByte, "restored", "restored", "bought", "granted"},
		{"its last two bytes cut", older.substr(0, older.size() - 2), "restored", "restored", "bought", "granted"},
		{"the pending list's name garbled", replaceOnce(older, "\"pending\"", "\"pendi#g\""), "restored", "restored", "bought",
			"held"},
		{"the pending list's name zero-filled", replaceOnce(older, "\"pending\"", "\"" + std::string(7, '\0') + "\""), "restored",
			"restored", "bought", "held"},
		{"a record in the purchases nested 1,100 deep", deep, "restored", "unread", "held", "granted"},
		{"a record in the purchases zero-filled in a 4 KiB block", replaceOnce(older, amulet, std::string(4096, '\0')),
			"restored", "unread", "held", "granted"},
		{"a record in the purchases with a 17 MB product name",
			replaceOnce(older, "net.test.amulet", std::string(17 << 20, 'a')), "restored", "unread", "unread", "unread"},
	};
	// A garbled pending list's name holds back only the potion; damage inside the amulet's record
	// loses it and holds back the gem after it, which no intact list name precedes past the
	// damage; a 17 MiB product name puts every record after the sword past the bytes read.
	for (const auto& c : cases)
	{
		const std::string what[] = {c.sword, c.amulet, c.gem, c.potion};
		// Any text other than the original counts as damaged, so a copy aside and the first-start
		// error are expected.
		const bool damaged = c.text != older;
		// True when any of the four is held, the condition for the "Transaction" error at each
		// start.
		bool held = false;
		for (const std::string& w : what)
			held = held || w == "held";
		removeAside(ledger);
		write(ledger, c.text);
		for (int start = 0; start < 3; ++start)
		{
			LogLines log;
			std::vector<std::string> restored;
			if (what[0] == "restored")
				restored.push_back("net.test.sword");
			if (what[1] == "restored")
				restored.push_back("net.test.amulet");
			expectStart(start, what[3] == "granted", restored, c.name);
			EXPECT_EQ(damaged && start == 0, log.has("ERROR Store: The store ledger is not usable in full"))
				<< c.name << ", start " << start;
			EXPECT_EQ(held, log.has("ERROR Store: Transaction")) << c.name << ", start " << start;
		}
		// The damaged file is kept whole aside; what was read stays in the
		// ledger once, each in the list its fate names.
		const std::vector<std::string> aside = testsupport::filesAside(ledger);
		EXPECT_EQ(damaged ? 1u : 0u, aside.size()) << c.name;
		if (damaged && aside.size() == 1)
		{
			EXPECT_TRUE(read(aside[0]) == c.text) << c.name;
		}
		const pf::detail::StoreLedger saved = pf::detail::StoreLedger::parse(read(ledger), ledger);
		// Every pending record was granted or held by the end, so none is left pending.
		EXPECT_TRUE(saved.pending.empty()) << c.name;
		for (int i = 0; i < 4; ++i)
		{
			const std::string id = std::to_string(i + 1);
			const auto has = [&id](const std::vector<pf::detail::StoreLedger::Transaction>& list) {
				return std::count_if(list.begin(), list.end(),
					[&id](const pf::detail::StoreLedger::Transaction& t) { return t.transaction == id; });
			};
			const bool unread = what[i] == "unread";
			// Each transaction read appears once, in purchases unless held; an unread one is in
			// neither list, only in the copy aside.
			EXPECT_EQ(!unread && what[i] != "held" ? 1 : 0, has(saved.purchases)) << c.name << ": transaction " << id;
			EXPECT_EQ(what[i] == "held" ? 1 : 0, has(saved.held)) << c.name << ": transaction " << id;
		}
	}
}

TEST_F(StoreTest, EachDamagedStartKeepsItsOwnCopyAside)
{
	// Damaged in part (copied aside), unusable (moved aside), damaged in part
	// again: three copies, none in place of another.
	writeCatalogue(CATALOGUE);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	// Damaged in part by a control character, unusable as an array, damaged in part again by a
	// negative quantity.
	const std::string texts[] = {
		R"({"nextTransaction": 3, "purchases": [
			{"transaction": "1", "product": "net.test.sword", "state": "purchased"},
			{"transaction": "2", "product": "net.test.\u0001shield", "state": "purchased"}], "pending": []})",
		"[\"not a ledger\"]",
		R"({"nextTransaction": 3, "purchases": [
			{"transaction": "1", "product": "net.test.sword", "state": "purchased"},
			{"transaction": "2", "product": "net.test.shield", "quantity": -1, "state": "purchased"}], "pending": []})",
	};
	std::vector<std::string> expected;
	for (const std::string& text : texts)
	{
		write(ledger, text);
		expected.push_back(text);
		Recorder listener;
		lang::Ptr<Commerce> commerce = newCommerce();
		// A save after the copy: it writes the ledger, not the copy.
		commerce->buyItemId("net.test.sword", &listener);
		drain();
		EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0"}), listener.heard);
		std::vector<std::string> kept;
		for (const std::string& aside : testsupport::filesAside(ledger))
			kept.push_back(read(aside));
		// Copies accumulate: after the n-th start there are n copies, one per damaged text, in the
		// order written.
		EXPECT_EQ(expected, kept);
	}
}

TEST(StoreLedger, AStringWithoutAnEndInsideManyObjectsKeepsTheRecordBehindIt)
{
	// Each of the 999 objects opened here runs into the same string without
	// an end (its quotes, if any, escaped), which the JSON reader scans up to
	// the NUL byte: the walk over the damaged text pays for every such scan,
	// so it stays linear (about half a second here, not several), and it
	// still finds the record behind the NUL.
	for (const std::string& filler : {std::string("x"), std::string("\\\"")})
	{
		// 999 unclosed objects, each "{\"a\":", all lead into one string.
		std::string text;
		for (int i = 0; i < 999; ++i)
			text += "{\"a\":";
		text += '"';
		// Filled to 4 KiB below 16 MiB, so the NUL and the record behind it fall within the bytes
		// read.
		while (text.size() < (16 << 20) - 4096)
			text += filler;
		text += '\0';
		// The only valid record: transaction 7, non-consumable, purchased.
		text += R"({"transaction":"7","product":"net.test.sword","quantity":1,"consumable":false,"state":"purchased"})";
		std::vector<std::string> dropped;
		const pf::detail::StoreLedger ledger = pf::detail::StoreLedger::parse(text, "l", &dropped);
		ASSERT_EQ(1u, ledger.purchases.size()) << filler;
		EXPECT_EQ("7", ledger.purchases[0].transaction) << filler;
		EXPECT_EQ(pf::detail::StoreLedger::KIND_NON_CONSUMABLE, ledger.purchases[0].kind) << filler;
		EXPECT_TRUE(ledger.pending.empty()) << filler;
		// The counter is set one past the highest transaction read: 7 + 1 = 8.
		EXPECT_EQ(8u, ledger.nextTransaction) << filler;
		// The damage before the record is reported.
		EXPECT_FALSE(dropped.empty()) << filler;
	}
}

TEST(StoreLedger, APendingRecordIsAcceptedOnlyWhenFinishingItKeepsTheFileWithinTheLimit)
{
	using pf::detail::StoreLedger;
	// Purchases of the longest products and six-digit transactions, then two
	// whose product lengths set the file's size to the byte.
	StoreLedger ledger;
	StoreLedger::Transaction t;
	t.product = std::string(255, 'p');
	t.kind = StoreLedger::KIND_CONSUMABLE;
	t.transaction = "100000";
	ledger.purchases.push_back(t);
	// one is the size of a ledger with one record; line is what each further record of the same
	// length adds.
	const size_t one = ledger.toText().size();
	ledger.purchases.push_back(t);
	const size_t line = ledger.toText().size() - one;
	// How many full-length records fit after the first within MAX_FILE_SIZE.
	const size_t count = (StoreLedger::MAX_FILE_SIZE - one) / line;
	ledger.purchases.clear();
	for (size_t i = 0; i < count + 2; ++i)
	{
		t.transaction = std::to_string(100000 + i);
		// The last two take a one-byte product, so padding them later can set the size to the
		// byte.
		t.product = i < count ? std::string(255, 'p') : "p";
		ledger.purchases.push_back(t);
	}
	// One past the highest transaction number, as the ledger keeps it.
	ledger.nextTransaction = 100000 + count + 2;

	// A pending record of unknown kind, finished as not consumable behind the
	// purchases, gains its kind (19 bytes), "purchased" for "pending" (2
	// bytes) and a list separator (1 byte): leave it 21 bytes of room, then 22.
	StoreLedger grown = ledger;
	StoreLedger::Transaction pending;
	pending.transaction = std::to_string(grown.nextTransaction++);
	pending.product = "net.test.sword";
	grown.pending.push_back(pending);
	// room is measured with the unknown-kind pending record in place.
	const size_t room = StoreLedger::MAX_FILE_SIZE - grown.toText().size();
	ASSERT_GE(room, 21u);
	const size_t pad = room - 21;
	ASSERT_LE(pad, 2 * 254u);
	// A product may hold 255 bytes, so each short "p" takes at most 254 more; the pad is split
	// over the two so the room left ends at exactly 21.
	ledger.purchases[count].product += std::string(std::min<size_t>(pad, 254), 'p');
	ledger.purchases[count + 1].product += std::string(pad - std::min<size_t>(pad, 254), 'p');

	StoreLedger::Transaction added;
	std::string why;
	StoreLedger tight = ledger;
	EXPECT_EQ(StoreLedger::REFUSED_FULL, tight.addPending("net.test.sword", 1, StoreLedger::KIND_UNKNOWN, &added, &why))
		<< "finishing it would write one byte past the limit";

	// One byte less leaves 22 bytes of room, just enough.
	ledger.purchases[count].product.pop_back();
	ASSERT_EQ(StoreLedger::ACCEPTED, ledger.addPending("net.test.sword", 1, StoreLedger::KIND_UNKNOWN, &added, &why))
		<< why;
	added.kind = StoreLedger::KIND_NON_CONSUMABLE;
	ledger.pending.clear();
	ledger.purchases.push_back(added);
	// Finished as non-consumable, the record fills the file to MAX_FILE_SIZE exactly.
	EXPECT_EQ(StoreLedger::MAX_FILE_SIZE, ledger.toText().size());
}

TEST_F(StoreTest, APurchasePastTheLedgersRecordLimitFailsAndEveryRecordStaysReadable)
{
	writeCatalogue(LASTING);
	const std::string ledger = documents + "/" + pf::detail::StoreLedger::FILE_NAME;
	pf::detail::StoreLedger full;
	// MAX_RECORDS - 1 records, so exactly one more purchase fits.
	for (size_t i = 1; i < pf::detail::StoreLedger::MAX_RECORDS; ++i)
	{
		pf::detail::StoreLedger::Transaction t;
		t.transaction = std::to_string(i);
		t.product = "net.test.potion";
		t.kind = pf::detail::StoreLedger::KIND_CONSUMABLE;
		full.purchases.push_back(t);
	}
	full.nextTransaction = pf::detail::StoreLedger::MAX_RECORDS;
	write(ledger, full.toText());

	Recorder listener;
	{
		lang::Ptr<Commerce> commerce = newCommerce();
		for (int i = 0; i < 2; ++i)
		{
			commerce->buyItemId("net.test.sword", &listener);
			drain();
		}
		// The first sword fills the ledger to MAX_RECORDS; the second is refused with ",2,6" and
		// an alert.
		EXPECT_EQ((std::vector<std::string>{"net.test.sword,1,0", ",2,6"}), listener.heard);
		EXPECT_EQ((std::vector<std::string>{"The purchase could not be recorded.|"}), alertTitles());
	}
	// The next start reads every record: the purchase that went through is restored.
	listener.heard.clear();
	LogLines log;
	lang::Ptr<Commerce> commerce = newCommerce();
	commerce->restoreItems(&listener);
	drain();
	EXPECT_EQ((std::vector<std::string>{"net.test.sword,3,0", ",1,0"}), listener.heard);
	// A ledger at the record limit reads with no error and nothing copied aside.
	EXPECT_FALSE(log.has("ERROR"));
	EXPECT_TRUE(testsupport::filesAside(ledger).empty());
}

TEST_F(StoreTest, TheLedgerWriterKeepsTheReadersLimits)
{
	using pf::detail::StoreLedger;
	StoreLedger::Transaction added;
	std::string why;

	// Refusals: the record itself, or a ledger that is full.
	StoreLedger ledger;
	// A control character and a 256-byte product are refused as records.
	EXPECT_EQ(StoreLedger::REFUSED_RECORD, ledger.addPending("net.test.\x01", 1, StoreLedger::KIND_UNKNOWN, &added, &why));
	EXPECT_EQ(StoreLedger::REFUSED_RECORD, ledger.addPending(std::string(256, 'x'), 1, StoreLedger::KIND_UNKNOWN, &added, &why));
	// The counter at MAX_NEXT_TRANSACTION leaves no number to hand out.
	ledger.nextTransaction = StoreLedger::MAX_NEXT_TRANSACTION;
	EXPECT_EQ(StoreLedger::REFUSED_FULL, ledger.addPending("net.test.sword", 1, StoreLedger::KIND_UNKNOWN, &added, &why));
	ledger.nextTransaction = 1;
	// Half pending and half purchases: the limit counts both lists together.
	ledger.pending.resize(StoreLedger::MAX_RECORDS / 2);
	ledger.purchases.resize(StoreLedger::MAX_RECORDS - ledger.pending.size());
	EXPECT_EQ(StoreLedger::REFUSED_FULL, ledger.addPending("net.test.sword", 1, StoreLedger::KIND_UNKNOWN, &added, &why));
	EXPECT_NE(std::string::npos, why.find("100000 records")) << why;
	EXPECT_EQ(StoreLedger::MAX_RECORDS, ledger.purchases.size() + ledger.pending.size()) << "a refusal changes nothing";

	// The size: records of the longest products up to the limit, finished or not.
	StoreLedger big;
	const std::string product(255, 'p');
	StoreLedger::Transaction t;
	t.product = product;
	t.kind = StoreLedger::KIND_CONSUMABLE;
	// Transaction numbers of six digits: every record takes the same room.
	t.transaction = "100000";
	big.purchases.push_back(t);
	const size_t one = big.toText().size();
	big.purchases.push_back(t);
	const size_t line = big.toText().size() - one;
	big.purchases.clear();
	// (one - line) is the ledger without records; fill is the full-length records that fit after
	// it, less three, so some pending records are accepted before the size limit refuses one.
	const size_t fill = (StoreLedger::MAX_FILE_SIZE - (one - line)) / line - 3;
	for (size_t i = 0; i < fill; ++i)
	{
		t.transaction = std::to_string(100000 + i);
		big.purchases.push_back(t);
	}
	big.nextTransaction = 100000 + fill;
	ASSERT_LT(big.toText().size(), StoreLedger::MAX_FILE_SIZE - 2 * line);
	int accepted = 0;
	StoreLedger::Refusal refusal = StoreLedger::ACCEPTED;
	for (int i = 0; i < 20 && refusal == StoreLedger::ACCEPTED; ++i)
	{
		// Consumable and unknown kinds alternate, so the size check must leave room both for
		// records of known kind and for those whose kind is still to be written.
		const StoreLedger::Kind kind = i % 2 ? StoreLedger::KIND_UNKNOWN : StoreLedger::KIND_CONSUMABLE;
		refusal = big.addPending(product, 1, kind, &added, &why);
		accepted += refusal == StoreLedger::ACCEPTED;
	}
	EXPECT_EQ(StoreLedger::REFUSED_FULL, refusal);
	EXPECT_GT(accepted, 0);
	// The refusal's reason names the byte limit.
	EXPECT_NE(std::string::npos, why.find(std::to_string(StoreLedger::MAX_FILE_SIZE) + " bytes")) << why;
	// Finishing every pending one with its kind keeps the file within the limit.
	for (StoreLedger::Transaction& p : big.pending)
		p.kind = StoreLedger::KIND_NON_CONSUMABLE;
	big.purchases.insert(big.purchases.end(), big.pending.begin(), big.pending.end());
	big.pending.clear();
	const std::string text = big.toText();
	EXPECT_LE(text.size(), StoreLedger::MAX_FILE_SIZE);
	// The finished ledger saves and parses back whole.
	ASSERT_TRUE(big.save());
	std::vector<std::string> dropped;
	EXPECT_EQ(big.purchases.size(), StoreLedger::parse(text, "l", &dropped).purchases.size());
	EXPECT_TRUE(dropped.empty());

	// A ledger past the limit is not written at all.
	for (int i = 0; i < 10; ++i)
	{
		t.transaction = std::to_string(big.nextTransaction++);
		big.purchases.push_back(t);
	}
	// Ten more full-length records push it past the limit; save refuses and the file keeps the
	// earlier text.
	EXPECT_FALSE(big.save());
	EXPECT_TRUE(read(documents + "/" + StoreLedger::FILE_NAME) == text);
}
