#ifndef PF_COMMERCEITEM_H
#define PF_COMMERCEITEM_H

#include <lang/Object.h>
#include <string>
#include <vector>

namespace pf
{

/** One product the store sells, as the last product listing described it. */
class CommerceItem : public lang::Object
{
public:
	enum ItemType
	{
		ITEMTYPE_UNKNOWN = 0,
		/** What a product listing gives every item. */
		ITEMTYPE_PRODUCT = 1,
	};

	/** Quantity 0 and an empty receipt. */
	CommerceItem(const std::string& id, ItemType type, const std::string& title, const std::string& description,
		const std::string& price);
	~CommerceItem() override;

	const std::string& id() const { return m_id; }
	ItemType type() const { return m_type; }

	/** Set by a finished or restored purchase of the product. */
	unsigned quantity() const { return m_quantity; }
	void setQuantity(unsigned quantity) { m_quantity = quantity; }

	/** The store's title of the product. */
	const std::string& title() const { return m_title; }

	const std::string& description() const { return m_description; }
	void setDescription(const std::string& description) { m_description = description; }

	/** The price as the store writes it, currency included. */
	const std::string& price() const { return m_price; }

	/** The receipt of the product's last purchase (empty after a restore); kept in memory only. */
	const std::vector<unsigned char>& receipt() const { return m_receipt; }
	void setReceipt(const std::vector<unsigned char>& receipt) { m_receipt = receipt; }

private:
	std::string m_id;
	ItemType m_type;
	unsigned m_quantity;
	std::string m_title;
	std::string m_description;
	std::string m_price;
	std::vector<unsigned char> m_receipt;
};

} // pf

#endif // PF_COMMERCEITEM_H
