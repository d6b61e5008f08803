#include <util/Base16.h>
#include <iterator>

namespace util
{

const BaseN<1, 2>& Base16::encoder()
{
	// made on first use, so encoding works from static initialisers too
	static const BaseN<1, 2> s_impl("0123456789ABCDEF");
	return s_impl;
}

std::string Base16::encode(const std::string& bytes)
{
	const BaseN<1, 2>& impl = encoder();
	std::string res;
	res.reserve(bytes.size() * 2);
	std::back_insert_iterator<std::string> out(res);
	for (char c : bytes)
	{
		BaseN<1, 2>::Unit unit;
		unit.bitCount = 8;
		unit.bits = static_cast<unsigned char>(c);
		out = impl.encodeUnit(out, unit);
	}
	return res;
}

} // util
