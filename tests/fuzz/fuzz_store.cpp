// libFuzzer target: the local store's files. The first byte picks the reader
// (modulo 2), the rest is the file's text:
//   0  the catalogue (StoreCatalogue::parse), every product and page looked up;
//   1  the ledger (StoreLedger::parse), whose text must parse again to the
//      same text.
// A lang::Exception from the first parse is a fine answer; a crash, a leak,
// undefined behaviour or a ledger that does not read back is a finding.
// Seeds: seeds/make_text_seeds.py; dictionary fuzz_store.dict.

#include <lang/Exception.h>
#include <pf/detail/StoreCatalogue.h>
#include <pf/detail/StoreLedger.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using pf::detail::StoreCatalogue;
using pf::detail::StoreLedger;

void catalogue(const std::string& text)
{
	StoreCatalogue c = StoreCatalogue::parse(text, StoreCatalogue::FILE_NAME);
	for (const StoreCatalogue::Product& product : c.products)
		if (c.findProduct(product.id) == nullptr)
			std::abort();
	for (const StoreCatalogue::Page& page : c.pages)
		if (c.findPage(page.id) == nullptr)
			std::abort();
	c.findProduct("");
	c.findPage(-1);
}

void ledger(const std::string& text)
{
	const std::string saved = StoreLedger::parse(text, StoreLedger::FILE_NAME).toText();
	std::string again;
	try
	{
		again = StoreLedger::parse(saved, StoreLedger::FILE_NAME).toText();
	}
	catch (const lang::Exception& e)
	{
		std::fprintf(stderr, "fuzz_store: a saved ledger does not read back: %s\n--- text ---\n%s\n", e.what(), saved.c_str());
		std::abort();
	}
	if (again != saved)
	{
		std::fprintf(stderr, "fuzz_store: a ledger changed on its way back\n--- first ---\n%s\n--- second ---\n%s\n", saved.c_str(), again.c_str());
		std::abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 20))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
	try
	{
		if (data[0] % 2 == 0)
			catalogue(text);
		else
			ledger(text);
	}
	catch (const lang::Exception&)
	{
	}
	return 0;
}
