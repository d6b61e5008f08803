#ifndef PF_DETAIL_STORECATALOGUE_H
#define PF_DETAIL_STORECATALOGUE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf
{
namespace detail
{

/**
 * The local store's catalogue: what the store sells and how each purchase
 * ends. It is the JSON file "store-catalogue.json" of the documents root
 * or, when that has none, of the bundle root:
 *
 *   {
 *     "paymentsAllowed": true,                 optional, default true
 *     "products": [                            optional
 *       { "id": "net.flindor.growpodsmall",    1 to 255 bytes, unique
 *         "title": "Grow pod",                 required
 *         "description": "Blocks grow.",       optional, default ""
 *         "price": "0.99 EUR",                 required
 *         "consumable": true,                  optional, default false: used up
 *                                              once granted, so never restored
 *         "outcome": "purchased",              optional: "purchased" (default),
 *                                              "failed", "cancelled", "deferred"
 *         "error": 0 }                         "failed" only: the store's error code
 *     ],
 *     "storeItems": [                          optional: the store pages
 *       { "id": 123456, "title": "Skywarden 2", "price": "Free" }
 *     ]
 *   }
 *
 * A registered product identifier that the catalogue does not list is one
 * the store does not know. Texts are at most 4096 bytes without control
 * characters (but for new lines and tabs). An entry of "products" or
 * "storeItems" with a member of another type, a text past its limits or an
 * unknown outcome is refused alone, and so is every entry of an identifier
 * listed twice: the store does not know that product (or page). A file
 * that is not a JSON object, top-level members of other types, more than
 * 10000 entries in a list or a file over 1 MiB make the whole catalogue
 * unusable. Unknown members are ignored.
 */
class StoreCatalogue
{
public:
	enum Outcome
	{
		OUTCOME_PURCHASED,
		OUTCOME_FAILED,
		OUTCOME_CANCELLED,
		OUTCOME_DEFERRED,
	};

	struct Product
	{
		std::string id;
		std::string title;
		std::string description;
		std::string price;
		/** Used up once granted (a pack of items): a restore does not return its purchases. */
		bool consumable = false;
		Outcome outcome = OUTCOME_PURCHASED;
		/** The store's own error code of a failed purchase. */
		int error = 0;
	};

	/** A product page of the store, by its numeric store identifier. */
	struct Page
	{
		int64_t id = 0;
		std::string title;
		std::string price;
	};

	static const char* const FILE_NAME;
	static const size_t MAX_FILE_SIZE;

	bool paymentsAllowed = true;
	std::vector<Product> products;
	std::vector<Page> pages;

	/** The product of that identifier, or null. */
	const Product* findProduct(const std::string& id) const;

	/** The page of that store identifier, or null. */
	const Page* findPage(int64_t id) const;

	/**
	 * Reads a catalogue's text; the entries it refuses are left out, each
	 * described in *refused (naming the file, the entry and the member at
	 * fault) when given.
	 * @exception lang::Exception naming the file (and the member at fault)
	 * when the catalogue is unusable as a whole.
	 */
	static StoreCatalogue parse(const std::string& text, const std::string& fileName,
		std::vector<std::string>* refused = nullptr);

	/**
	 * The catalogue in use: the file of the documents root, else of the
	 * bundle root; null when neither holds one, or when the file found is
	 * unusable (logged at ERROR once per change of the file; each entry
	 * refused is logged at WARNING). The file is read again when it changed.
	 */
	static std::shared_ptr<const StoreCatalogue> current();
};

} // detail
} // pf

#endif // PF_DETAIL_STORECATALOGUE_H
