#include "VideoGlue.h"

#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>

#include <algorithm>
#include <cmath>

namespace
{

/** Dots of the busy indicator and its radius in pixels. */
const int BUSY_DOTS = 12;
const int BUSY_RADIUS = 18;

} // namespace

VideoGlue::VideoGlue() :
	m_player(new pf::VideoPlayer()),
	m_imageSerial(0),
	m_pressedTouch(-1),
	m_busyPhase(0)
{
}

VideoGlue::~VideoGlue()
{
	m_player->removeListener(this);
}

void VideoGlue::playVideo(const std::string& path)
{
	if (!pf::VideoPlayer::isSupported())
		return;
	m_player->addListener(this);
	m_player->setSource(path);
	m_player->play();
	m_player->show();
}

void VideoGlue::update()
{
	m_player->update();
	++m_busyPhase;
	if (!m_player->isShown())
	{
		// The picture goes with the player.
		m_image = nullptr;
		m_imageSerial = 0;
		m_pressedTouch = -1;
	}
}

gr::Rect VideoGlue::closeButton()
{
	gr::Rect r;
	r.left = 0;
	r.top = 0;
	r.right = CLOSE_BUTTON_SIZE;
	r.bottom = CLOSE_BUTTON_SIZE;
	return r;
}

namespace
{

bool inside(const gr::Rect& r, int x, int y)
{
	return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

void VideoGlue::touchBegan(int id, int x, int y)
{
	if (m_player->isShown() && inside(closeButton(), x, y))
		m_pressedTouch = id;
}

void VideoGlue::touchEnded(int id, int x, int y)
{
	if (id != m_pressedTouch)
		return;
	m_pressedTouch = -1;
	if (m_player->isShown() && inside(closeButton(), x, y))
		m_player->closeButtonClicked();
}

void VideoGlue::draw(gr::Context* context)
{
	if (!m_player->isShown())
		return;
	const gr::RenderState2D saved = context->getRenderState2D();
	context->setRenderState2D(gr::RenderState2D());
	const int width = context->width();
	const int height = context->height();
	context->fillRect2D(BACKDROP_COLOUR, 0, 0, width, height);

	const pf::VideoFrame& frame = m_player->frame();
	if (frame.serial != 0 && frame.width > 0 && frame.height > 0)
	{
		if (!m_image || m_image->width() != frame.width || m_image->height() != frame.height)
		{
			m_image = context->createImage(frame.width, frame.height, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
			m_imageSerial = 0;
		}
		if (m_imageSerial != frame.serial)
		{
			m_image->blt(0, 0, frame.pixels.data(), frame.width * 4, 0, frame.width, frame.height, gr::SurfaceFormat::A8B8G8R8);
			m_imageSerial = frame.serial;
		}
		// Fitted to the screen, its shape kept, centred.
		const float scale = std::min(float(width) / float(frame.width), float(height) / float(frame.height));
		const float w = float(frame.width) * scale;
		const float h = float(frame.height) * scale;
		m_image->draw(context, (float(width) - w) * 0.5f, (float(height) - h) * 0.5f, 0, 0, frame.width, frame.height, w, h);
	}

	if (m_player->isBusy())
	{
		// A ring of white dots, the brightest turning once a second (at 60 frames a second).
		const int lead = (m_busyPhase / 5) % BUSY_DOTS;
		for (int i = 0; i < BUSY_DOTS; ++i)
		{
			const float angle = float(i) * 6.2831853f / float(BUSY_DOTS);
			const int age = (lead - i + BUSY_DOTS) % BUSY_DOTS;
			const uint32_t alpha = uint32_t(255 - age * 18);
			const int x = width / 2 + int(std::lround(std::cos(angle) * BUSY_RADIUS));
			const int y = height / 2 + int(std::lround(std::sin(angle) * BUSY_RADIUS));
			context->fillCircle2D(alpha << 24 | 0xFFFFFFu, x, y, 3);
		}
	}

	// The close button: an "x" on a dark square.
	const gr::Rect button = closeButton();
	const int size = button.right - button.left;
	context->fillRect2D(0xC0000000u, button.left, button.top, size, size);
	context->drawLine2D(0xFFFFFFFFu, button.left + 8, button.top + 8, button.right - 8, button.bottom - 8, 3);
	context->drawLine2D(0xFFFFFFFFu, button.right - 8, button.top + 8, button.left + 8, button.bottom - 8, 3);

	context->setRenderState2D(saved);
}
