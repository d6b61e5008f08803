#ifndef PLATFORM_VIDEOGLUE_H
#define PLATFORM_VIDEOGLUE_H

#include <gr/Image.h>
#include <gr/Rect.h>
#include <lang/Ptr.h>
#include <pf/VideoPlayer.h>
#include <pf/VideoPlayerListener.h>

#include <cstdint>
#include <string>

namespace gr
{
class Context;
}

/**
 * Full-screen video for the scripts ("playVideo") and its drawing.
 *
 * While the player's backdrop is up the game stands still (no script
 * "update" or "draw") and the frame draws the player instead: the dark
 * backdrop over the whole screen, the movie's picture fitted to the screen,
 * a busy indicator while the movie loads and a close button ("x", 32 by 32
 * pixels at the top left). The frame loop itself keeps running, so the game
 * goes on with its normal pacing as soon as the movie ends, fails or is
 * closed. Touches go to the close button, never to the game. Main thread only.
 */
class VideoGlue : public pf::VideoPlayerListener
{
public:
	/** The backdrop's colour (0xAARRGGBB): red 0, green 0.1, blue 0. */
	static const uint32_t BACKDROP_COLOUR = 0xFF001A00u;
	/** Side of the close button in pixels. */
	static const int CLOSE_BUTTON_SIZE = 32;

	VideoGlue();
	~VideoGlue();

	/** Plays the movie file (a path) full screen. Nothing when video is not supported. */
	void playVideo(const std::string& path);

	/** Per frame: the player's events and newest picture. */
	void update();

	/** True while the player covers the game. */
	bool isShowing() const { return m_player->isShown(); }

	/** Draws the player over the frame (nothing while it is hidden). */
	void draw(gr::Context* context);

	/** A touch began or ended at (x, y) in screen pixels: ending on the close button where it began closes the player. */
	void touchBegan(int id, int x, int y);
	void touchEnded(int id, int x, int y);

	/** The close button's rectangle. */
	static gr::Rect closeButton();

	pf::VideoPlayer& player() { return *m_player; }

private:
	lang::Ptr<pf::VideoPlayer> m_player;
	lang::Ptr<gr::Image> m_image;
	uint64_t m_imageSerial;
	int m_pressedTouch;
	int m_busyPhase;

	VideoGlue(const VideoGlue&) = delete;
	VideoGlue& operator=(const VideoGlue&) = delete;
};

#endif // PLATFORM_VIDEOGLUE_H
