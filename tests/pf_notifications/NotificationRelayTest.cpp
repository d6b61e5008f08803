/*
 * Tests the process-wide relay that passes local and remote notifications to registered listeners.
 * The tests cover registration order, duplicate and null registrations, removal and addition
 * during a relay, a listener that calls back into the relay, and the last remote payload and
 * token. They also check that the LocalNotifications service shares the relay's listener list.
 * Every call lands in g_calls, which each test clears first. The listeners live on the stack and
 * are removed before they go out of scope.
 */
#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/RemoteNotificationsListener.h>
#include <pf/detail/NotificationRelay.h>

#include <lang/Ptr.h>
#include <util/JSONValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_calls;

struct Local : pf::LocalNotificationsListener
{
	std::string name;
	// A plain function pointer, so a captureless lambda has to find its targets through g_other
	// and g_late.
	void (*action)(Local* self) = nullptr;
	explicit Local(const std::string& n) :
		name(n)
	{}
	void notificationReceived(const std::string& event) override
	{
		g_calls.push_back(name + " " + event);
		if (action)
			action(this);
	}
};

struct Remote : pf::RemoteNotificationsListener
{
	std::string name;
	bool reenter = false;
	explicit Remote(const std::string& n) :
		name(n)
	{}
	void onRemoteNotification(const std::string& json) override
	{
		g_calls.push_back(name + " payload " + json);
		if (reenter)
		{
			reenter = false;
			// The relay's mutex is recursive: a listener may call back into it.
			pf::detail::remoteNotificationTokenReceived("AB");
		}
	}
	void onRemoteNotificationToken(const std::string& token) override { g_calls.push_back(name + " token " + token); }
};

Local* g_other = nullptr;
Local* g_late = nullptr;

} // namespace

// Trace: a and b are registered, a again is ignored, then c, and null is ignored. During "reward",
// a removes b and adds late. b is skipped at once, but late is reached only from "second" on.
// After a, c and late are removed, "nobody" reaches no one.
TEST(NotificationRelay, LocalListenersInRegistrationOrderOverASnapshot)
{
	g_calls.clear();
	Local a("a");
	Local b("b");
	Local c("c");
	Local late("late");
	pf::detail::addLocalNotificationsListener(&a);
	pf::detail::addLocalNotificationsListener(&b);
	pf::detail::addLocalNotificationsListener(&a); // listed once
	pf::detail::addLocalNotificationsListener(&c);
	pf::detail::addLocalNotificationsListener(nullptr);

	// a removes b and adds a late listener while the event is relayed:
	// b is not called any more, the late one only from the next event on.
	g_other = &b;
	g_late = &late;
	a.action = [](Local*) {
		pf::detail::removeLocalNotificationsListener(g_other);
		pf::detail::addLocalNotificationsListener(g_late);
	};
	pf::detail::notifyLocalNotificationListeners("reward");
	a.action = nullptr;
	pf::detail::notifyLocalNotificationListeners("second");

	pf::detail::removeLocalNotificationsListener(&a);
	pf::detail::removeLocalNotificationsListener(&c);
	pf::detail::removeLocalNotificationsListener(&late);
	pf::detail::notifyLocalNotificationListeners("nobody");

	EXPECT_EQ((std::vector<std::string>{"a reward", "c reward", "a second", "c second", "late second"}), g_calls);
}

// x is registered twice but listed once. While x handles the payload it relays the token "AB",
// which reaches x and then y before the outer relay goes on to y. The empty token reaches both.
// The last payload is stored even when no listener is left, and the last token is the empty one.
TEST(NotificationRelay, RemotePayloadsAndTokens)
{
	g_calls.clear();
	EXPECT_EQ("", pf::detail::lastRemoteNotification());
	Remote x("x");
	Remote y("y");
	pf::detail::addRemoteNotificationsListener(&x);
	pf::detail::addRemoteNotificationsListener(&y);
	pf::detail::addRemoteNotificationsListener(&x);

	x.reenter = true;
	pf::detail::notifyRemoteNotificationListeners("{\"a\":1}");
	pf::detail::remoteNotificationTokenReceived("");

	pf::detail::removeRemoteNotificationsListener(&x);
	pf::detail::removeRemoteNotificationsListener(&y);
	pf::detail::notifyRemoteNotificationListeners("{\"b\":2}");

	EXPECT_EQ((std::vector<std::string>{
				  "x payload {\"a\":1}", "x token AB", "y token AB", "y payload {\"a\":1}", "x token ", "y token "}),
		g_calls);
	EXPECT_EQ("{\"b\":2}", pf::detail::lastRemoteNotification());
	EXPECT_EQ("", pf::detail::lastRemoteNotificationToken());
}

TEST(LocalNotifications, EventNameOfAReceivedNotification)
{
	using Impl = pf::LocalNotifications::LocalNotificationsImpl;
	// The cases: null input, an empty dictionary, a dictionary without the key, a numeric value
	// and a non-dictionary all give null. Any text value, empty included, is returned.
	EXPECT_EQ(nullptr, Impl::getEventName(nullptr)); // no notification, or no user information

	util::JSONValue info = util::JSONValue::dictionary();
	EXPECT_EQ(nullptr, Impl::getEventName(&info));
	info.set("other", "x");
	EXPECT_EQ(nullptr, Impl::getEventName(&info));
	info.set("eventName", 3.0); // not a text
	EXPECT_EQ(nullptr, Impl::getEventName(&info));
	info.set("eventName", "rewardReady");
	ASSERT_NE(nullptr, Impl::getEventName(&info));
	EXPECT_STREQ("rewardReady", Impl::getEventName(&info));
	info.set("eventName", "");
	ASSERT_NE(nullptr, Impl::getEventName(&info));
	EXPECT_STREQ("", Impl::getEventName(&info));

	const util::JSONValue notADictionary("eventName");
	EXPECT_EQ(nullptr, Impl::getEventName(&notADictionary));
	EXPECT_TRUE(pf::LocalNotifications::isSupported());
}

// The service and the relay fill one list: a is listed once, and b, added through the relay, sits
// after it. Both relay paths reach both listeners. Removing through the service also drops b,
// leaving the list empty.
TEST(LocalNotifications, ListenersOfTheServiceHearTheHostsRelay)
{
	g_calls.clear();
	Local a("a");
	Local b("b");
	{
		lang::Ptr<pf::LocalNotifications> service = new pf::LocalNotifications();
		service->addListener(&a);
		service->addListener(&a); // listed once
		pf::detail::addLocalNotificationsListener(&b);
		EXPECT_EQ((std::vector<pf::LocalNotificationsListener*>{&a, &b}),
			pf::LocalNotifications::LocalNotificationsImpl::sm_listeners);

		pf::LocalNotifications::LocalNotificationsImpl::notifyListeners("one");
		pf::detail::notifyLocalNotificationListeners("two");
		service->removeListener(&b);
		service->removeListener(&a);
	}
	pf::detail::notifyLocalNotificationListeners("nobody");
	EXPECT_EQ((std::vector<std::string>{"a one", "b one", "a two", "b two"}), g_calls);
	EXPECT_TRUE(pf::LocalNotifications::LocalNotificationsImpl::sm_listeners.empty());
}
