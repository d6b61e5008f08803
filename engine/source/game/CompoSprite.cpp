/*
 * Builds a composite sprite from named parts placed at offsets. It keeps a bounding box, and a
 * pivot that maps the composite's origin to the box's top-left corner. Each add records the part,
 * its sprite, and that sprite's sheet, the sheet only once. Drawing places every part relative to
 * the origin and rotates the offsets when the render state has an angle.
 */
#include <game/CompoSprite.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Assert.h>
#include <algorithm>
#include <climits>

namespace game
{

namespace
{

/** Puts the render state's pivot back when the scope ends, also through an exception. */
class PivotRestore
{
public:
	explicit PivotRestore(gr::RenderState2D& state) :
		m_state(state),
		m_pivotX(state.pivotX),
		m_pivotY(state.pivotY)
	{}

	~PivotRestore()
	{
		m_state.pivotX = m_pivotX;
		m_state.pivotY = m_pivotY;
	}

	PivotRestore(const PivotRestore&) = delete;
	PivotRestore& operator=(const PivotRestore&) = delete;

private:
	gr::RenderState2D& m_state;
	float m_pivotX;
	float m_pivotY;
};

} // namespace

CompoSprite::CompoSprite() :
	m_width(0),
	m_height(0),
	m_pivotX(0),
	m_pivotY(0)
{
}

CompoSprite::~CompoSprite()
{
}

void CompoSprite::addSprite(const std::string& name, float x, float y, Sprite* sprite)
{
	LANG_ASSERT(sprite);
	Entry entry;
	entry.name = name;
	entry.sprite = sprite;
	entry.x = x;
	entry.y = y;
	m_entries.push_back(entry);
	m_sprites.push_back(sprite);
	if (SpriteSheet* sheet = sprite->getSheet())
	{
		if (std::find(m_sheets.begin(), m_sheets.end(), sheet) == m_sheets.end())
			m_sheets.push_back(sheet);
	}

	// The box is recomputed over all parts on every add, with positions truncated to whole pixels.
	// A single part at (10, 5) with width 20 and pivot x 4 gives left 6, width 20 and pivot x -6.
	int left = INT_MAX;
	int top = INT_MAX;
	int right = INT_MIN;
	int bottom = INT_MIN;
	for (const Entry& e : m_entries)
	{
		const int ix = int(e.x);
		const int iy = int(e.y);
		const Sprite* s = e.sprite;
		left = std::min(left, ix - s->getPivotX());
		top = std::min(top, iy - s->getPivotY());
		right = std::max(right, ix + s->getWidth() - s->getPivotX());
		bottom = std::max(bottom, iy + s->getHeight() - s->getPivotY());
	}
	m_width = right - left;
	m_height = bottom - top;
	m_pivotX = -left;
	m_pivotY = -top;
}

const CompoSprite::Entry& CompoSprite::getSpriteEntry(int index) const
{
	LANG_ASSERT(index >= 0 && index < int(m_entries.size()));
	return m_entries[size_t(index)];
}

void CompoSprite::draw(gr::Context* context, float x, float y, Anchor anchor) const
{
	// (x, y) becomes the composite's origin
	x += float(m_pivotX - anchor.offsetX(m_width, m_pivotX));
	y += float(m_pivotY - anchor.offsetY(m_height, m_pivotY));

	const Anchor pivotAnchor(Anchor::VPIVOT, Anchor::HPIVOT);
	gr::RenderState2D& state = context->getRenderState2D();
	// Under rotation, each part's offset is turned with the state's m00 and m01. Each part's own
	// pivot is set in the state for its draw, so the parts keep their layout around the turned
	// origin.
	if (state.angle != 0.0f)
	{
		PivotRestore restore(state);
		const float c = state.m00;
		const float s = state.m01;
		for (const Entry& e : m_entries)
		{
			state.pivotX = float(e.sprite->getPivotX());
			state.pivotY = float(e.sprite->getPivotY());
			e.sprite->draw(context, x + c * e.x - s * e.y, y + s * e.x + c * e.y, pivotAnchor);
		}
		return;
	}
	for (const Entry& e : m_entries)
		e.sprite->draw(context, x + e.x, y + e.y, pivotAnchor);
}

} // game
