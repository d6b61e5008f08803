/*
 * Plays a playlist of items. VideoPlayer forwards each call to m_impl, and VideoPlayerImplBase
 * keeps the playlist, the current index, the looping flag and the listeners. play starts at the
 * first item. Each announceVideoEnded tells the listeners, then starts the next item, wrapping to
 * the first when looping; when nothing follows, it closes the player and announces the end of the
 * playlist. Every announcement walks a copy of the listeners.
 */
#include <pf/VideoPlayer.h>

#include <algorithm>

namespace pf
{

// The empty defaults let a listener override only the events it needs.
void VideoPlayerListener::onVideoPreparing(VideoPlayer&, VideoPlayerPlayListItem)
{
}

void VideoPlayerListener::onVideoStarted(VideoPlayer&, VideoPlayerPlayListItem)
{
}

void VideoPlayerListener::onVideoCancelled(VideoPlayer&)
{
}

void VideoPlayerListener::onVideoEnded(VideoPlayer&, VideoPlayerPlayListItem, PlaybackEndReason, float, float)
{
}

void VideoPlayerListener::onVideoPlaylistEnded(VideoPlayer&, std::vector<VideoPlayerPlayListItem>)
{
}

// --- VideoPlayerImplBase ----------------------------------------------------------

VideoPlayerImplBase::VideoPlayerImplBase(VideoPlayer* owner) :
	m_owner(owner),
	m_index(0),
	m_looping(false)
{
}

VideoPlayerImplBase::~VideoPlayerImplBase()
{
}

template<class F>
void VideoPlayerImplBase::announce(F f)
{
	// Walks a copy and skips listeners removed in the meantime, so a handler may remove itself or
	// others safely. Listeners added during the walk are first told at the next announcement.
	const std::vector<VideoPlayerListener*> snapshot = m_listeners;
	for (VideoPlayerListener* listener : snapshot)
	{
		if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
			f(listener);
	}
}

VideoPlayerPlayListItem VideoPlayerImplBase::currentItem() const
{
	// A negative index or one past the end gives a default item instead of reading outside the
	// playlist.
	if (m_index >= 0 && size_t(m_index) < m_playlist.size())
		return m_playlist[size_t(m_index)];
	return VideoPlayerPlayListItem();
}

void VideoPlayerImplBase::playStart()
{
	m_index = 0;
	playTheNextPlayListItemIfAvailable();
}

void VideoPlayerImplBase::announceVideoPreparing(const std::string&)
{
	const VideoPlayerPlayListItem item = currentItem();
	// The item is copied before the walk, so every listener sees the same one even if a handler
	// changes the source.
	announce([&](VideoPlayerListener* l) { l->onVideoPreparing(*m_owner, item); });
}

void VideoPlayerImplBase::announceVideoStarted()
{
	const VideoPlayerPlayListItem item = currentItem();
	announce([&](VideoPlayerListener* l) { l->onVideoStarted(*m_owner, item); });
}

void VideoPlayerImplBase::announceVideoEnded(VideoPlayerListener::PlaybackEndReason reason, float currentTime, float duration)
{
	const VideoPlayerPlayListItem item = currentItem();
	announce([&](VideoPlayerListener* l) { l->onVideoEnded(*m_owner, item, reason, currentTime, duration); });
	// The index moves on only after the listeners have heard which item ended; the next item then
	// starts from inside this call.
	++m_index;
	// With no next item and no looping, the playlist ends here, which also closes the player.
	if (!playTheNextPlayListItemIfAvailable())
		announceVideoPlaylistEnded();
}

void VideoPlayerImplBase::announceVideoPlaylistEnded()
{
	// close runs before the listeners hear of the end, so a handler that calls play or setSource
	// starts from a closed player.
	close();
	// Copied so the vector handed to the listeners stays whole if a handler replaces the source.
	const std::vector<VideoPlayerPlayListItem> playlist = m_playlist;
	announce([&](VideoPlayerListener* l) { l->onVideoPlaylistEnded(*m_owner, playlist); });
}

void VideoPlayerImplBase::announceVideoCancelled()
{
	announce([&](VideoPlayerListener* l) { l->onVideoCancelled(*m_owner); });
}

void VideoPlayerImplBase::setLooping(bool looping)
{
	m_looping = looping;
}

void VideoPlayerImplBase::addListener(VideoPlayerListener* listener)
{
	if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
		m_listeners.push_back(listener);
}

void VideoPlayerImplBase::removeListener(VideoPlayerListener* listener)
{
	m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void VideoPlayerImplBase::setFullscreen()
{
}

void VideoPlayerImplBase::setSize(int, int, int, int)
{
}

void VideoPlayerImplBase::setSource(const std::string& url)
{
	// A bare URL becomes a one-item playlist with mode 2, which playTheNextPlayListItemIfAvailable
	// passes to play as true.
	setSource(VideoPlayerPlayListItem(url, 2));
}

void VideoPlayerImplBase::setSource(const VideoPlayerPlayListItem& item)
{
	m_index = 0;
	// Replacing the source resets to the first item but does not itself stop what is playing.
	m_playlist.assign(1, item);
}

void VideoPlayerImplBase::setSource(const std::vector<VideoPlayerPlayListItem>& playlist)
{
	m_index = 0;
	m_playlist = playlist;
}

bool VideoPlayerImplBase::isPlayListEnded()
{
	return m_index < 0 || size_t(m_index) >= m_playlist.size();
}

bool VideoPlayerImplBase::playTheNextPlayListItemIfAvailable()
{
	// Looping wraps the index to 0 once it is past the end; an empty playlist still counts as
	// ended afterwards.
	if (m_looping && isPlayListEnded())
		m_index = 0;
	if (isPlayListEnded())
		return false;
	const VideoPlayerPlayListItem item = m_playlist[size_t(m_index)];
	// Returns play's result. In announceVideoEnded a false result ends the playlist; playStart
	// ignores it.
	return play(item.url, item.mode == 2);
}

// --- VideoPlayer --------------------------------------------------------------------

VideoPlayer::VideoPlayer() :
	m_impl(new VideoPlayerImpl(this))
{
}

VideoPlayer::~VideoPlayer()
{
}

void VideoPlayer::addListener(VideoPlayerListener* listener)
{
	m_impl->addListener(listener);
}

void VideoPlayer::removeListener(VideoPlayerListener* listener)
{
	m_impl->removeListener(listener);
}

void VideoPlayer::setSource(const std::string& url)
{
	m_impl->setSource(url);
}

void VideoPlayer::setSource(const std::vector<VideoPlayerPlayListItem>& playlist)
{
	m_impl->setSource(playlist);
}

void VideoPlayer::setLooping(bool looping)
{
	m_impl->setLooping(looping);
}

void VideoPlayer::show()
{
	m_impl->show();
}

void VideoPlayer::play()
{
	// Each call starts again from the first item of the current source.
	m_impl->playStart();
}

void VideoPlayer::update()
{
	m_impl->update();
}

void VideoPlayer::closeButtonClicked()
{
	m_impl->closeButtonClicked();
}

void VideoPlayer::doneButtonClicked()
{
	m_impl->doneButtonClicked();
}

bool VideoPlayer::hasUserControls() const
{
	return m_impl->hasUserControls();
}

void VideoPlayer::setPaused(bool paused)
{
	m_impl->setPaused(paused);
}

bool VideoPlayer::isPaused() const
{
	return m_impl->isPaused();
}

float VideoPlayer::position() const
{
	return m_impl->position();
}

float VideoPlayer::duration() const
{
	return m_impl->duration();
}

void VideoPlayer::seek(float seconds)
{
	m_impl->seek(seconds);
}

bool VideoPlayer::isShown() const
{
	return m_impl->isShown();
}

bool VideoPlayer::isBusy() const
{
	return m_impl->isBusy();
}

const VideoFrame& VideoPlayer::frame() const
{
	return m_impl->frame();
}

} // pf
