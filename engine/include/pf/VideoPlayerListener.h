#ifndef PF_VIDEOPLAYERLISTENER_H
#define PF_VIDEOPLAYERLISTENER_H

#include <string>
#include <vector>

namespace pf
{

class VideoPlayer;

/** One entry of a playlist. */
struct VideoPlayerPlayListItem
{
	/** The movie: a file path or a file: URI. */
	std::string url;
	/** 2 gives the player's own controls, any other value none. */
	int mode = 2;

	VideoPlayerPlayListItem() {}
	VideoPlayerPlayListItem(const std::string& u, int m) :
		url(u),
		mode(m)
	{}
};

/** Told what a video player does; every operation does nothing by default. Main thread. */
class VideoPlayerListener
{
public:
	enum PlaybackEndReason
	{
		/** The video played to its end. */
		PLAYBACK_ENDED = 0,
		/** The user left the player. */
		USER_EXITED = 2,
		/** Playback failed (a missing or undecodable file among others). */
		PLAYBACK_ERROR = 6,
	};

	/** The item is being loaded. */
	virtual void onVideoPreparing(VideoPlayer& player, VideoPlayerPlayListItem item);
	/** The item's playback has started (once per item). */
	virtual void onVideoStarted(VideoPlayer& player, VideoPlayerPlayListItem item);
	/** The close button was pressed: the player is hidden, the playlist stops. */
	virtual void onVideoCancelled(VideoPlayer& player);
	/** The item ended for the reason, at currentTime of duration seconds. */
	virtual void onVideoEnded(VideoPlayer& player, VideoPlayerPlayListItem item, PlaybackEndReason reason, float currentTime,
		float duration);
	/** The last item ended and the player closed. */
	virtual void onVideoPlaylistEnded(VideoPlayer& player, std::vector<VideoPlayerPlayListItem> playlist);

protected:
	~VideoPlayerListener() {}
};

} // pf

#endif // PF_VIDEOPLAYERLISTENER_H
