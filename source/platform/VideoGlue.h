#ifndef PLATFORM_VIDEOGLUE_H
#define PLATFORM_VIDEOGLUE_H

#include <gr/Image.h>
#include <gr/Rect.h>
#include <lang/Ptr.h>
#include <pf/VideoPlayer.h>
#include <pf/VideoPlayerListener.h>

#include <cstdint>
#include <functional>
#include <string>

namespace gr
{
class Context;
}

namespace platform
{

/**
 * Full-screen video for the scripts ("playVideo") and its drawing.
 *
 * While the player's backdrop is up the game stands still (no script
 * "update" or "draw") and the frame draws the player instead: the dark
 * backdrop over the whole screen, the movie's picture fitted to the screen,
 * a busy indicator while the movie loads and a close button ("x", 32 by 32
 * pixels at the top left). The frame loop itself keeps running, so the game
 * goes on with its normal pacing as soon as the movie ends, fails or is
 * closed. Touches go to the player, never to the game. Main thread only.
 *
 * A movie played with the player's own controls (a playlist item of mode 2,
 * which "playVideo" uses) also gets a bar along the bottom of the screen: a
 * Done button, which ends the movie as left by the user (the playlist goes
 * on), a play/pause button and a position bar that a touch drags to move in
 * the movie. The bar hides after CONTROLS_HIDE_SECONDS without a touch while
 * the movie plays; a touch brings it back (that touch does nothing else).
 * The controls are where they were last drawn.
 */
class VideoGlue : public pf::VideoPlayerListener
{
public:
	/** The backdrop's colour (0xAARRGGBB): red 0, green 0.1, blue 0. */
	static const uint32_t BACKDROP_COLOUR = 0xFF001A00u;
	/** Side of the close button in pixels. */
	static const int CLOSE_BUTTON_SIZE = 32;
	/** Height of the controls' bar in pixels. */
	static const int CONTROLS_HEIGHT = 56;
	/** Seconds without a touch after which the controls of a playing movie hide. */
	static constexpr float CONTROLS_HIDE_SECONDS = 3.0f;

	/** The path of a data file, by its name as the scripts give it. */
	typedef std::function<std::string(const std::string& name)> DataPath;

	/** Without a data path, the scripts' names are paths themselves. */
	explicit VideoGlue(DataPath dataPath = nullptr);
	~VideoGlue();

	/**
	 * "playVideo": plays the data file full screen (playVideo); the data path
	 * of a name that is not absolute lies below the bundle root.
	 * @exception io::IOException naming the name when the file-name rule
	 * (io::refuseFileName) refuses it or the file lies outside the data
	 * folder once symbolic links are resolved; nothing is played then.
	 */
	void playDataVideo(const std::string& name);

	/** Plays the movie file (a path) full screen. Nothing when video is not supported. */
	void playVideo(const std::string& path);

	/** Per frame, dt seconds after the last: the player's events and newest picture, the controls' hiding. */
	void update(float dt);

	/** True while the player covers the game. */
	bool isShowing() const { return m_player->isShown(); }

	/** The player's own controls are on screen. */
	bool controlsVisible() const;

	/** Draws the player over the frame (nothing while it is hidden). */
	void draw(gr::Context* context);

	/**
	 * Touches in screen pixels. One that begins and ends on the close button
	 * closes the player; one that begins and ends on Done or play/pause
	 * works it; one that begins on the position bar drags the position,
	 * which the movie takes when the touch ends.
	 */
	void touchBegan(int id, int x, int y);
	void touchMoved(int id, int x, int y);
	void touchEnded(int id, int x, int y);

	/** The close button's rectangle. */
	static gr::Rect closeButton();
	/** The controls' rectangles on a screen of width by height pixels. */
	static gr::Rect doneButton(int width, int height);
	static gr::Rect playPauseButton(int width, int height);
	/** The position bar's track (a touch a little beside it still takes it). */
	static gr::Rect positionBar(int width, int height);

	pf::VideoPlayer& player() { return *m_player; }

	void onVideoPreparing(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item) override;

private:
	enum Control
	{
		CONTROL_NONE,
		CONTROL_CLOSE,
		CONTROL_DONE,
		CONTROL_PLAY_PAUSE,
		CONTROL_POSITION,
	};

	DataPath m_dataPath;
	lang::Ptr<pf::VideoPlayer> m_player;
	lang::Ptr<gr::Image> m_image;
	uint64_t m_imageSerial;
	int m_busyPhase;
	/** The touch on a control, and which. */
	int m_pressedTouch;
	Control m_pressed;
	/** Where a drag on the position bar is, from 0 to 1. */
	float m_dragFraction;
	/** Seconds since the last touch. */
	float m_idleSeconds;
	/** The screen size of the last drawing: where the controls are. */
	int m_width;
	int m_height;

	/** The control under the point (the close button too), or none. */
	Control controlAt(int x, int y) const;
	/** The fraction of the position bar under x, from 0 to 1. */
	float barFraction(int x) const;
	void drawControls(gr::Context* context);

	VideoGlue(const VideoGlue&) = delete;
	VideoGlue& operator=(const VideoGlue&) = delete;
};

} // platform

#endif // PLATFORM_VIDEOGLUE_H
