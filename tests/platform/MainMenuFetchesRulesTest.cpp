// The main menu fetches' rules: which addresses are fetched from the
// configured server, and which names are URL schemes. The fetches
// themselves, against a local server, are tested with the game in
// tests/app/MainMenuFetchesTest.cpp.

#include "platform/MainMenuFetches.h"

#include <gtest/gtest.h>

TEST(MainMenuFetchesRules, OnlyAddressesOnTheConfiguredServerAreFetched)
{
	struct Case
	{
		const char* server;
		const char* url;
		const char* address;
	} const cases[] = {
		{"http://127.0.0.1:8080", "/ad.json", "http://127.0.0.1:8080/ad.json"},
		{"http://127.0.0.1:8080/", "ads/ad.json?v=2", "http://127.0.0.1:8080/ads/ad.json?v=2"},
		{"https://promo.example/base", "https://promo.example/base/ad.json", "https://promo.example/base/ad.json"},
		{"https://promo.example", "https://promo.example", "https://promo.example"},
		{"https://promo.example", "https://promo.example.evil.test/ad.json", ""},
		{"https://promo.example", "https://other.example/ad.json", ""},
		{"https://promo.example", "//evil.test/ad.json", ""},
		{"https://promo.example", "file:///etc/passwd", ""},
		{"https://promo.example", "/a\nb", ""},
		{"", "/ad.json", ""},
		{"", "http://127.0.0.1/ad.json", ""},
		{"ftp://promo.example", "/ad.json", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.address, platform::MainMenuFetches::resolve(c.server, c.url)) << c.server << " + " << c.url;

	for (const char* good : {"alphagame", "fb123", "com.maker.game", "x-y+z"})
		EXPECT_TRUE(platform::MainMenuFetches::isSchemeName(good)) << good;
	for (const char* bad : {"", "1game", "a b", "-x", "a:b", "a/b", "game\n"})
		EXPECT_FALSE(platform::MainMenuFetches::isSchemeName(bad)) << bad;
}
