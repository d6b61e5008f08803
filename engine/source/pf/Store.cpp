/*
 * Pulls the item id out of a store link and turns that id into a number.
 */
#include <pf/Store.h>

#include <cstdint>

namespace pf
{

const char* const Store::LINK_PREFIX = "http://itunes.apple.com/";

std::string Store::extractTunesId(const std::string& url)
{
	const std::string prefix = LINK_PREFIX;
	if (url.size() > prefix.size() && url.compare(0, prefix.size(), prefix) == 0)
	{
		const size_t marker = url.find("/id");
		if (marker != std::string::npos && marker + 3 < url.size())
		{
			const size_t start = marker + 3;
			const size_t query = url.find('?', start);
			return url.substr(start, query == std::string::npos ? std::string::npos : query - start);
		}
	}
	return url;
}

int64_t Store::itemNumber(const std::string& tunesId)
{
	int64_t n = 0;
	for (char c : tunesId)
	{
		// Parsing stops at the first non-digit, so "12ab" gives 12 and "" gives 0.
		if (c < '0' || c > '9')
			break;
		// Too many digits to name an item: no item has that number.
		if (n > (INT64_MAX - 9) / 10)
			return INT64_MAX;
		n = n * 10 + (c - '0');
	}
	return n;
}

} // pf
