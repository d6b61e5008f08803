/*
 * Shows a movie full screen over the game and handles its touches. playDataVideo checks a script's
 * name against the data folder and passes the path to playVideo, which registers this object with
 * the owned player and starts it. Each frame, update pumps the player and counts idle seconds.
 * draw copies the newest decoded frame into a cached image, fits it to the screen, and paints the
 * busy ring, the bottom controls and the close button. draw also records the screen size that
 * controlAt and barFraction hit-test against, so before the first draw a touch can only find the
 * close button; one touch id at a time holds a control, from touchBegan to touchEnded.
 */
#include "VideoGlue.h"

#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>
#include <io/FileNames.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform
{

namespace
{

/** Dots of the busy indicator and its radius in pixels. */
const int BUSY_DOTS = 12;
// Twelve dots on a circle of 18 pixels, 2π/12 radians apart around the screen's centre.
const int BUSY_RADIUS = 18;

/** The controls: margins and sizes in pixels. */
const int MARGIN = 8;
const int BUTTON_HEIGHT = 40;
const int DONE_WIDTH = 80;
const int PLAY_PAUSE_WIDTH = 40;
// Room left at the bar's right end; the knob's radius of 10 fits inside it when the knob sits at
// the end.
const int BAR_END_MARGIN = 24;
const int BAR_THICKNESS = 6;
const int KNOB_RADIUS = 10;
/** How far beside the position bar's ends a touch still takes it. */
const int BAR_REACH = 12;

// Colours are 0xAARRGGBB, with alpha in the top byte.
const uint32_t WHITE = 0xFFFFFFFFu;
const uint32_t CONTROLS_BACKGROUND = 0xB0000000u;
const uint32_t BUTTON_COLOUR = 0xFF3A3A3Au;
const uint32_t TRACK_COLOUR = 0xFF606060u;

/** "DONE" in block letters of 12 by 20 pixels: per letter, bars (x, y, w, h) ended by -1. */
const int LETTER_WIDTH = 12;
const int LETTER_HEIGHT = 20;
const int LETTER_GAP = 4;
// Each row has room for four bars of four numbers plus the -1 that stops the loop in drawControls;
// entries after the -1 are zero and never read.
const int DONE_BARS[4][17] = {
	{0, 0, 3, 20, 0, 0, 9, 3, 0, 17, 9, 3, 9, 3, 3, 14, -1},
	{0, 0, 3, 20, 9, 0, 3, 20, 0, 0, 12, 3, 0, 17, 12, 3, -1},
	{0, 0, 3, 20, 9, 0, 3, 20, -1},
	{0, 0, 3, 20, 0, 0, 12, 3, 0, 8, 9, 3, 0, 17, 12, 3, -1},
};
/** The N's diagonal, one pixel row at a time, three pixels wide. */
const int N_DIAGONAL_WIDTH = 3;

// Half-open: the right and bottom edges are outside, so rectangles that touch never both claim a
// pixel.
bool inside(const gr::Rect& r, int x, int y)
{
	return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Built from a corner and a size; right and bottom are exclusive, as inside expects.
gr::Rect rect(int left, int top, int width, int height)
{
	gr::Rect r;
	r.left = left;
	r.top = top;
	r.right = left + width;
	r.bottom = top + height;
	return r;
}

} // namespace

// -1 means no touch holds a control, and the zero size makes controlAt find only the close button
// until draw records the screen.
VideoGlue::VideoGlue(DataPath dataPath) :
	m_dataPath(dataPath),
	m_player(new pf::VideoPlayer()),
	m_imageSerial(0),
	m_busyPhase(0),
	m_pressedTouch(-1),
	m_pressed(CONTROL_NONE),
	m_dragFraction(0.0f),
	m_idleSeconds(0.0f),
	m_width(0),
	m_height(0)
{
}

// Detaches this object, which playVideo registers as a listener, from the player it keeps.
VideoGlue::~VideoGlue()
{
	m_player->removeListener(this);
}

namespace
{

/** Data paths are below the bundle root unless the host gives an absolute one. */
std::string fromBundle(const std::string& path)
{
	// A leading '/' keeps the path as it is; any other path is joined to the bundle root.
	return !path.empty() && path[0] == '/' ? path : io::PathName(io::detail::bundlePath(), path).fullPath();
}

} // namespace

void VideoGlue::playDataVideo(const std::string& name)
{
	// The name stays inside the data folder: by its text, and once symbolic links are resolved.
	const std::string refused = io::refuseFileName(name);
	// An empty answer means the name is accepted; otherwise the reason goes into the exception and
	// nothing plays.
	if (!refused.empty())
		throw io::IOException(lang::Format("playVideo: {0}: \"{1}\"", refused, name));
	const std::string path = fromBundle(m_dataPath ? m_dataPath(name) : name);
	// The data folder is the data path of the empty name, made absolute by the same fromBundle as
	// the movie's path, so both sides are compared alike.
	const std::string outside = io::refuseOutsideFolder(path, fromBundle(m_dataPath ? m_dataPath(std::string()) : std::string()));
	if (!outside.empty())
		throw io::IOException(lang::Format("playVideo: refused \"{0}\": {1}", name, outside));
	playVideo(path);
}

void VideoGlue::playVideo(const std::string& path)
{
	// Without video support this returns before the player is touched.
	if (!pf::VideoPlayer::isSupported())
		return;
	// Registered before the source is set and play starts, so this object is listening when the
	// player reports the movie as preparing.
	m_player->addListener(this);
	m_player->setSource(path);
	m_player->play();
	m_player->show();
}

void VideoGlue::onVideoPreparing(pf::VideoPlayer&, pf::VideoPlayerPlayListItem)
{
	// Each movie begins with its controls on screen.
	m_idleSeconds = 0.0f;
}

void VideoGlue::update(float dt)
{
	// The player is pumped first, so the isShown test below sees this frame's state.
	m_player->update();
	// Counts frames, not seconds: the busy ring's speed follows the frame rate.
	++m_busyPhase;
	// Zero or negative steps leave the idle time alone.
	if (dt > 0.0f)
		m_idleSeconds += dt;
	if (!m_player->isShown())
	{
		// The picture goes with the player.
		m_image = nullptr;
		// No shown frame has serial 0, because draw uploads only frames with a nonzero serial; the
		// next image is therefore always filled.
		m_imageSerial = 0;
		m_pressedTouch = -1;
		m_pressed = CONTROL_NONE;
	}
}

bool VideoGlue::controlsVisible() const
{
	if (!m_player->isShown() || !m_player->hasUserControls())
		return false;
	// For example, a movie playing 3.5 seconds after the last touch hides the controls. A paused
	// movie, or a drag on the bar, keeps them up however long it lasts.
	return m_idleSeconds < CONTROLS_HIDE_SECONDS || m_player->isPaused() || m_pressed == CONTROL_POSITION;
}

gr::Rect VideoGlue::closeButton()
{
	// Fixed at the top-left corner whatever the screen size, so it works before anything is drawn.
	return rect(0, 0, CLOSE_BUTTON_SIZE, CLOSE_BUTTON_SIZE);
}

gr::Rect VideoGlue::doneButton(int, int height)
{
	// The vertical layout is 8 + 40 + 8 = 56, the bar's height. On a screen 1080 high the button
	// spans 1032 to 1072.
	return rect(MARGIN, height - CONTROLS_HEIGHT + MARGIN, DONE_WIDTH, BUTTON_HEIGHT);
}

gr::Rect VideoGlue::playPauseButton(int, int height)
{
	// It starts at 8 + 80 + 8 = 96, right of Done.
	return rect(2 * MARGIN + DONE_WIDTH, height - CONTROLS_HEIGHT + MARGIN, PLAY_PAUSE_WIDTH, BUTTON_HEIGHT);
}

gr::Rect VideoGlue::positionBar(int width, int height)
{
	// 32 + 80 + 40 = 152, which is 16 pixels past the play/pause button's right edge at 136.
	const int left = 4 * MARGIN + DONE_WIDTH + PLAY_PAUSE_WIDTH;
	// The track is at least 1 pixel wide even on a narrow screen, so barFraction never divides by
	// zero.
	const int right = std::max(left + 1, width - BAR_END_MARGIN);
	// Centred in the controls' bar: its top is height - 28 - 3.
	return rect(left, height - CONTROLS_HEIGHT / 2 - BAR_THICKNESS / 2, right - left, BAR_THICKNESS);
}

VideoGlue::Control VideoGlue::controlAt(int x, int y) const
{
	// The close button is tested first and never depends on the recorded size.
	if (inside(closeButton(), x, y))
		return CONTROL_CLOSE;
	if (m_width <= 0 || m_height <= 0)
		return CONTROL_NONE;
	if (inside(doneButton(m_width, m_height), x, y))
		return CONTROL_DONE;
	if (inside(playPauseButton(m_width, m_height), x, y))
		return CONTROL_PLAY_PAUSE;
	const gr::Rect bar = positionBar(m_width, m_height);
	// The bar takes a touch anywhere in the controls' height and up to BAR_REACH pixels past
	// either end, far more than its 6-pixel track.
	if (x >= bar.left - BAR_REACH && x < bar.right + BAR_REACH && y >= m_height - CONTROLS_HEIGHT && y < m_height)
		return CONTROL_POSITION;
	return CONTROL_NONE;
}

float VideoGlue::barFraction(int x) const
{
	const gr::Rect bar = positionBar(m_width, m_height);
	// For example, on a screen 1000 wide the bar runs from 152 to 976, a length of 824. x = 564
	// gives 412 / 824 = 0.5, and any x left of 152 clamps to 0.
	return std::max(0.0f, std::min(1.0f, float(x - bar.left) / float(bar.right - bar.left)));
}

void VideoGlue::touchBegan(int id, int x, int y)
{
	// Only one touch holds a control; a second finger is ignored until the first ends.
	if (!m_player->isShown() || m_pressedTouch >= 0)
		return;
	Control control = controlAt(x, y);
	// Close works with or without the player's own controls; the other controls need them.
	if (control != CONTROL_CLOSE && m_player->hasUserControls())
	{
		// A touch on hidden controls only brings them back.
		if (!controlsVisible())
			control = CONTROL_NONE;
		// Every touch on a movie with controls restarts the hide timer, including one that only
		// revealed them.
		m_idleSeconds = 0.0f;
	}
	else if (control != CONTROL_CLOSE)
		control = CONTROL_NONE;
	if (control == CONTROL_NONE)
		return;
	m_pressedTouch = id;
	m_pressed = control;
	// The drag starts where the finger landed, so the knob jumps there at once.
	if (control == CONTROL_POSITION)
		m_dragFraction = barFraction(x);
}

void VideoGlue::touchMoved(int id, int x, int)
{
	if (!m_player->isShown())
		return;
	// Any moving touch keeps the controls up, even one that holds no control.
	if (m_player->hasUserControls())
		m_idleSeconds = 0.0f;
	// Only the touch that pressed the bar moves the drag.
	if (id == m_pressedTouch && m_pressed == CONTROL_POSITION)
		m_dragFraction = barFraction(x);
}

void VideoGlue::touchEnded(int id, int x, int y)
{
	// Every ending touch restarts the hide timer, whether or not it held a control.
	if (m_player->isShown() && m_player->hasUserControls())
		m_idleSeconds = 0.0f;
	if (id != m_pressedTouch)
		return;
	const Control pressed = m_pressed;
	// The press is released before the player is told anything, and even when the player has
	// hidden in the meantime, so no press outlives its touch.
	m_pressedTouch = -1;
	m_pressed = CONTROL_NONE;
	if (!m_player->isShown())
		return;
	switch (pressed)
	{
	case CONTROL_CLOSE:
		// A button fires only when the touch also ends on it; sliding off cancels the press.
		if (controlAt(x, y) == CONTROL_CLOSE)
			m_player->closeButtonClicked();
		break;
	case CONTROL_DONE:
		if (controlAt(x, y) == CONTROL_DONE)
			m_player->doneButtonClicked();
		break;
	case CONTROL_PLAY_PAUSE:
		if (controlAt(x, y) == CONTROL_PLAY_PAUSE)
			m_player->setPaused(!m_player->isPaused());
		break;
	case CONTROL_POSITION:
		// The position is taken wherever the touch ends, clamped to the bar. For example, 0.25 of
		// a 120-second movie seeks to 30 seconds.
		m_dragFraction = barFraction(x);
		// An unknown duration (0) means no seek.
		if (m_player->duration() > 0.0f)
			m_player->seek(m_dragFraction * m_player->duration());
		break;
	case CONTROL_NONE:
		break;
	}
}

void VideoGlue::draw(gr::Context* context)
{
	if (!m_player->isShown())
		return;
	// The game's 2D state is saved here and restored at the end, so the player's drawing leaves it
	// as it was.
	const gr::RenderState2D saved = context->getRenderState2D();
	context->setRenderState2D(gr::RenderState2D());
	const int width = context->width();
	const int height = context->height();
	// These are the coordinates that touch hit-tests use until the next draw.
	m_width = width;
	m_height = height;
	context->fillRect2D(BACKDROP_COLOUR, 0, 0, width, height);

	const pf::VideoFrame& frame = m_player->frame();
	// Serial 0 means the player has no picture yet; only the backdrop shows.
	if (frame.serial != 0 && frame.width > 0 && frame.height > 0)
	{
		// A new size needs a new image, and resetting the serial forces the copy below.
		if (!m_image || m_image->width() != frame.width || m_image->height() != frame.height)
		{
			m_image = context->createImage(frame.width, frame.height, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
			m_imageSerial = 0;
		}
		if (m_imageSerial != frame.serial)
		{
			// The frame is copied only when the player has a new one. Rows are frame.width * 4
			// bytes apart.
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
			// Age is 0 for the lead dot and grows behind it, wrapping around the ring.
			const int age = (lead - i + BUSY_DOTS) % BUSY_DOTS;
			// Alpha falls from 255 for the lead dot to 255 - 11 * 18 = 57 for the oldest.
			const uint32_t alpha = uint32_t(255 - age * 18);
			const int x = width / 2 + int(std::lround(std::cos(angle) * BUSY_RADIUS));
			const int y = height / 2 + int(std::lround(std::sin(angle) * BUSY_RADIUS));
			context->fillCircle2D(alpha << 24 | 0xFFFFFFu, x, y, 3);
		}
	}

	// The close button is drawn after the controls, on top of everything else.
	if (controlsVisible())
		drawControls(context);

	// The close button: an "x" on a dark square.
	const gr::Rect button = closeButton();
	const int size = button.right - button.left;
	context->fillRect2D(0xC0000000u, button.left, button.top, size, size);
	context->drawLine2D(WHITE, button.left + 8, button.top + 8, button.right - 8, button.bottom - 8, 3);
	context->drawLine2D(WHITE, button.right - 8, button.top + 8, button.left + 8, button.bottom - 8, 3);

	context->setRenderState2D(saved);
}

void VideoGlue::drawControls(gr::Context* context)
{
	// This uses the size draw stored just before calling it.
	const int width = m_width;
	const int height = m_height;
	context->fillRect2D(CONTROLS_BACKGROUND, 0, height - CONTROLS_HEIGHT, width, CONTROLS_HEIGHT);

	// Done: the word on a button.
	const gr::Rect done = doneButton(width, height);
	context->fillRect2D(BUTTON_COLOUR, done.left, done.top, done.right - done.left, done.bottom - done.top);
	// 4 * 12 + 3 * 4 = 60 pixels, so in the 80-wide button the text starts 10 in from the left,
	// and (40 - 20) / 2 = 10 down from the top.
	const int textWidth = 4 * LETTER_WIDTH + 3 * LETTER_GAP;
	const int textLeft = done.left + (done.right - done.left - textWidth) / 2;
	const int textTop = done.top + (done.bottom - done.top - LETTER_HEIGHT) / 2;
	for (int letter = 0; letter < 4; ++letter)
	{
		const int x = textLeft + letter * (LETTER_WIDTH + LETTER_GAP);
		// Steps through the row four numbers at a time until the -1 end mark.
		for (const int* b = DONE_BARS[letter]; b[0] >= 0; b += 4)
			context->fillRect2D(WHITE, x + b[0], textTop + b[1], b[2], b[3]);
		if (letter == 2)
		{
			// The diagonal's offset is row * 8 / 19, from 0 at the top to 8 on row 19. Its 3-pixel
			// run moves from x+1 to x+9, meeting the right upright at the bottom.
			for (int row = 0; row < LETTER_HEIGHT; ++row)
				context->fillRect2D(WHITE, x + 1 + row * (LETTER_WIDTH - N_DIAGONAL_WIDTH - 1) / (LETTER_HEIGHT - 1), textTop + row,
					N_DIAGONAL_WIDTH, 1);
		}
	}

	// Play/pause: what a touch does, a triangle to play or two bars to pause.
	const gr::Rect play = playPauseButton(width, height);
	const int cy = (play.top + play.bottom) / 2;
	// A paused movie shows the play triangle, which is what a touch would do.
	if (m_player->isPaused())
	{
		// The triangle a pixel row at a time (rectangles draw alike on both renderers).
		const int half = (BUTTON_HEIGHT - 16) / 2;
		const int longest = PLAY_PAUSE_WIDTH - 20;
		for (int row = -half; row < half; ++row)
		{
			// With half = 12 and longest = 20, rows -12 to 11 are 1, 3, ... pixels long. Rows -1
			// and 0 are 20, which keeps the shape symmetric about cy.
			const int length = longest * (half - std::abs(2 * row + 1) / 2) / half;
			if (length > 0)
				context->fillRect2D(WHITE, play.left + 12, cy + row, length, 1);
		}
	}
	else
	{
		// Two 7-pixel bars, each 10 pixels in from its side of the button.
		context->fillRect2D(WHITE, play.left + 10, play.top + 8, 7, BUTTON_HEIGHT - 16);
		context->fillRect2D(WHITE, play.right - 17, play.top + 8, 7, BUTTON_HEIGHT - 16);
	}

	// The position bar: the part played in white, the knob where the movie (or the drag) is.
	const gr::Rect bar = positionBar(width, height);
	const int length = bar.right - bar.left;
	float fraction = 0.0f;
	// During a drag the knob follows the finger, not the movie.
	if (m_pressed == CONTROL_POSITION)
		fraction = m_dragFraction;
	else if (m_player->duration() > 0.0f)
		fraction = std::max(0.0f, std::min(1.0f, m_player->position() / m_player->duration()));
	// For example, fraction 0.5 on a bar 824 long fills 412 pixels.
	const int played = int(std::lround(fraction * float(length)));
	context->fillRect2D(TRACK_COLOUR, bar.left, bar.top, length, BAR_THICKNESS);
	// A zero-width fill is skipped.
	if (played > 0)
		context->fillRect2D(WHITE, bar.left, bar.top, played, BAR_THICKNESS);
	// The knob is centred on the end of the played part.
	context->fillCircle2D(WHITE, bar.left + played, (bar.top + bar.bottom) / 2, KNOB_RADIUS);
}

} // platform
