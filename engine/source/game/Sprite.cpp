/*
 * A named rectangle inside a sprite sheet's image, with a pivot point. The constructor computes
 * the four texture coordinates once. Drawing shifts the position by the anchor and hands the
 * rectangle and those coordinates to the sheet's image.
 */
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <gr/Texture.h>

namespace game
{

Sprite::Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY) :
	m_sheet(sheet),
	m_name(name),
	m_x(int16_t(x)),
	m_y(int16_t(y)),
	m_width(int16_t(width)),
	m_height(int16_t(height)),
	m_pivotX(int16_t(pivotX)),
	m_pivotY(int16_t(pivotY))
{
	// The coordinates stay zero when there is no sheet, image or usable texture.
	for (math::float2& uv : m_uv)
		uv = math::float2(0.0f, 0.0f);

	const gr::Image* image = sheet ? sheet->getImage() : nullptr;
	const gr::Texture* texture = image ? image->getTexture() : nullptr;
	if (texture && texture->width() > 0 && texture->height() > 0)
	{
		// the texture may be larger than the image (padded to a power of two)
		const float tw = float(texture->width());
		const float th = float(texture->height());
		// For example, x=32 and width=16 in a 128-wide texture give left 0.25 and right 0.375.
		const float left = float(m_x) / tw;
		const float top = float(m_y) / th;
		const float right = float(m_x + m_width) / tw;
		const float bottom = float(m_y + m_height) / th;
		// The corners are stored in the order top-left, top-right, bottom-left, bottom-right.
		m_uv[0] = math::float2(left, top);
		m_uv[1] = math::float2(right, top);
		m_uv[2] = math::float2(left, bottom);
		m_uv[3] = math::float2(right, bottom);
	}
}

Sprite::~Sprite()
{
}

void Sprite::draw(gr::Context* context, float x, float y, Anchor anchor) const
{
	draw(context, x, y, float(m_width), float(m_height), anchor);
}

void Sprite::draw(gr::Context* context, float x, float y, float w, float h, Anchor anchor) const
{
	gr::Image* image = m_sheet ? m_sheet->getImage() : nullptr;
	if (!image)
		return;
	// The offset comes from the sprite's own size and pivot, even when w and h stretch the
	// drawing.
	x -= float(anchor.offsetX(m_width, m_pivotX));
	y -= float(anchor.offsetY(m_height, m_pivotY));
	image->draw(context, x, y, w, h, m_uv);
}

} // game
