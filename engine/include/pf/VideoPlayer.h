#ifndef PF_VIDEOPLAYER_H
#define PF_VIDEOPLAYER_H

#include <pf/VideoPlayerListener.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf
{

/** One decoded picture: tightly packed RGBA rows from the top. */
struct VideoFrame
{
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels;
	/** Grows with every new picture (0: none yet). */
	uint64_t serial = 0;
};

/**
 * The playlist and the listeners of a video player, independent of how the
 * platform plays. Listeners are called in the order they were added, over
 * the list as it was when the announcement began; a listener removed
 * meanwhile (also by itself, during its own call) is not called.
 */
class VideoPlayerImplBase : public lang::Object
{
public:
	explicit VideoPlayerImplBase(VideoPlayer* owner);
	~VideoPlayerImplBase() override;

	/** Starts playing the movie; the outcome is announced later. */
	virtual bool play(const std::string& url, bool userControl) = 0;
	/** Shows the backdrop. */
	virtual void show() = 0;
	/** Hides the backdrop. */
	virtual void hide() = 0;
	/** Stops what plays and hides the backdrop, without announcing anything. */
	virtual void close() = 0;

	/** Index 0, then the first item. */
	virtual void playStart();
	virtual void announceVideoPreparing(const std::string& url);
	virtual void announceVideoStarted();
	/** Tells the listeners, then moves to the next item, or announces the end of the playlist. */
	virtual void announceVideoEnded(VideoPlayerListener::PlaybackEndReason reason, float currentTime, float duration);
	/** Closes, then tells the listeners. */
	virtual void announceVideoPlaylistEnded();
	virtual void announceVideoCancelled();
	virtual void setLooping(bool looping);
	/** Null and repeats are ignored. */
	virtual void addListener(VideoPlayerListener* listener);
	virtual void removeListener(VideoPlayerListener* listener);
	/** Nothing: the player always fills the screen. */
	virtual void setFullscreen();
	/** Nothing: the player always fills the screen. */
	virtual void setSize(int x, int y, int width, int height);
	/** The one item (url, mode 2). */
	virtual void setSource(const std::string& url);
	virtual void setSource(const VideoPlayerPlayListItem& item);
	virtual void setSource(const std::vector<VideoPlayerPlayListItem>& playlist);
	/** The index is at or past the end. */
	virtual bool isPlayListEnded();
	/** Plays the current item (back to the first when looping at the end); false past the end. */
	virtual bool playTheNextPlayListItemIfAvailable();

	const std::vector<VideoPlayerPlayListItem>& playlist() const { return m_playlist; }
	int currentIndex() const { return m_index; }

protected:
	VideoPlayer* m_owner;
	std::vector<VideoPlayerListener*> m_listeners;
	std::vector<VideoPlayerPlayListItem> m_playlist;
	int m_index;
	bool m_looping;

	/** The current item (an empty one past the end). */
	VideoPlayerPlayListItem currentItem() const;

	/** Calls f on each listener still listed, in order. */
	template<class F>
	void announce(F f);
};

/**
 * A full-screen video player: plays a movie or a playlist over the game on
 * a dark backdrop with a busy indicator while loading and a close button,
 * and tells its listeners what happens (VideoPlayerListener).
 *
 * On this platform GStreamer decodes (playbin, sound through the system's
 * audio sink) and the pictures are handed to whoever draws: the host's
 * frame calls update() once per frame on the main thread, which delivers
 * every announcement, and the drawing reads isShown(), isBusy() and
 * frame(). The close button is the drawer's: it calls closeButtonClicked().
 * So are the player's own controls of an item of mode 2 (hasUserControls()):
 * setPaused(), seek() and doneButtonClicked().
 *
 * Local regular files only (paths, or file: URIs): anything else (a FIFO,
 * a device) ends with reason 6 at once. No call waits for the decoder:
 * its state changes run on a thread of their own, and a movie that has
 * not started playing within the start time-out ends with reason 6.
 * Main thread only.
 */
class VideoPlayer : public lang::Object
{
public:
	VideoPlayer();
	/** Closes what plays. */
	~VideoPlayer() override;

	/** True when the video decoder can be used. */
	static bool isSupported();

	void addListener(VideoPlayerListener* listener);
	void removeListener(VideoPlayerListener* listener);
	void setSource(const std::string& url);
	void setSource(const std::vector<VideoPlayerPlayListItem>& playlist);
	void setLooping(bool looping);
	void show();
	/** Plays the playlist from its first item. */
	void play();

	/** Per frame: takes the newest picture and delivers what happened since the last call. */
	void update();
	/** Stops, hides and announces the cancel; the playlist does not go on. */
	void closeButtonClicked();

	/** Seconds a movie may take to start playing before it ends with reason 6. */
	static constexpr float START_TIMEOUT_SECONDS = 10.0f;
	/** Replaces the start time-out (tests); a negative value restores START_TIMEOUT_SECONDS. */
	static void setStartTimeout(float seconds);

	/** The movie playing was given the player's own controls (its item's mode is 2). */
	bool hasUserControls() const;
	/** Pauses or resumes the movie playing; nothing before it has started. */
	void setPaused(bool paused);
	bool isPaused() const;
	/** Seconds played of the movie playing (0 while unknown). */
	float position() const;
	/** Its length in seconds (0 while unknown). */
	float duration() const;
	/** Moves the movie playing to that second (within its length); nothing before it has started. */
	void seek(float seconds);
	/** The user left through the player's own controls: the movie ends with reason 2 and the playlist goes on. */
	void doneButtonClicked();

	/** The backdrop is up. */
	bool isShown() const;
	/** The movie is loading or stalled. */
	bool isBusy() const;
	/** The newest picture of the movie playing (serial 0 while there is none). */
	const VideoFrame& frame() const;

	class VideoPlayerImpl;

private:
	lang::Ptr<VideoPlayerImpl> m_impl;

	VideoPlayer(const VideoPlayer&) = delete;
	VideoPlayer& operator=(const VideoPlayer&) = delete;
};

/** The GStreamer player. */
class VideoPlayer::VideoPlayerImpl : public VideoPlayerImplBase
{
public:
	explicit VideoPlayerImpl(VideoPlayer* owner);
	~VideoPlayerImpl() override;

	bool play(const std::string& url, bool userControl) override;
	void show() override;
	void hide() override;
	void close() override;

	void update();
	void closeButtonClicked();
	void doneButtonClicked();
	void setPaused(bool paused);
	void seek(float seconds);
	bool isShown() const { return m_shown; }
	bool isBusy() const { return m_busy; }
	bool hasUserControls() const { return m_userControl; }
	bool isPaused() const { return m_paused; }
	float position() const { return m_position; }
	float duration() const { return m_duration; }
	const VideoFrame& frame() const { return m_frame; }

	/** The GStreamer pipeline of one movie. */
	struct Pipeline;

private:
	std::unique_ptr<Pipeline> m_pipeline;
	bool m_shown;
	bool m_busy;
	bool m_startedAnnounced;
	/** A movie that could not even start: its failure is announced by the next update. */
	bool m_failedToStart;
	/** The movie playing has the player's own controls. */
	bool m_userControl;
	bool m_paused;
	/** The last known position and length of the movie playing, in seconds. */
	float m_position;
	float m_duration;
	/** When the movie loading counts as failed. */
	std::chrono::steady_clock::time_point m_startDeadline;
	VideoFrame m_frame;

	/** Reads the movie's position and length when nothing about the pipeline is under way. */
	void readTimes();
	/** Stops and drops the pipeline (without waiting for it); with times, gives the last known ones. */
	void stopPipeline(float* currentTime, float* duration);
	/** The movie ended for the reason: stop, then announce (which may start the next). */
	void finish(VideoPlayerListener::PlaybackEndReason reason);
	void takeFrame();
};

} // pf

#endif // PF_VIDEOPLAYER_H
