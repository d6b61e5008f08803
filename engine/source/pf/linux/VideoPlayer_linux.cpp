// The video player on Linux: one GStreamer playbin per movie, its pictures
// converted to RGBA into an appsink that the main thread empties once per
// frame, its sound to the system's audio sink (a silent sink where there is
// none). The bus is read on the main thread too (update()), so every
// announcement happens there, never inside the call that started a movie.

#include <pf/VideoPlayer.h>

#include <lang/log.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace pf
{

namespace
{

const char* const TAG = "VideoPlayer";

/** Largest picture taken (pixels a side). */
const int MAX_SIDE = 8192;

// GStreamer is set up only once per process, whether or not that succeeds, and every later call
// returns the same cached answer. Both factories must exist because each movie needs a playbin and
// an appsink; the factories are looked up only to prove they exist, so they are released at once.
bool initialiseGStreamer()
{
	static bool ok = false;
	static std::once_flag once;
	std::call_once(once, [] {
		GError* error = nullptr;
		ok = gst_init_check(nullptr, nullptr, &error) == TRUE;
		if (!ok)
		{
			LANG_LOG_WARNING(TAG, "GStreamer cannot start: %s", error ? error->message : "unknown error");
			g_clear_error(&error);
			return;
		}
		GstElementFactory* playbin = gst_element_factory_find("playbin");
		GstElementFactory* appsink = gst_element_factory_find("appsink");
		ok = playbin && appsink;
		if (!ok)
			LANG_LOG_WARNING(TAG, "GStreamer lacks playbin or appsink: no video");
		if (playbin)
			gst_object_unref(playbin);
		if (appsink)
			gst_object_unref(appsink);
	});
	return ok;
}

/** The movie's file: URI, or "" when the address is not a local file. */
std::string fileURI(const std::string& url)
{
	if (url.empty())
		return std::string();
	// A string that already parses as a URI is kept only when its protocol is file, so for example
	// an http address gives "" and the movie fails to start.
	if (gst_uri_is_valid(url.c_str()))
	{
		gchar* protocol = gst_uri_get_protocol(url.c_str());
		const bool file = protocol && std::strcmp(protocol, "file") == 0;
		g_free(protocol);
		return file ? url : std::string();
	}
	// Anything else is taken as a path and turned into a file: URI; when GStreamer cannot convert
	// it, the result is "".
	gchar* uri = gst_filename_to_uri(url.c_str(), nullptr);
	std::string out = uri ? uri : "";
	g_free(uri);
	return out;
}

float seconds(gint64 nanoseconds)
{
	return nanoseconds > 0 ? float(double(nanoseconds) / double(GST_SECOND)) : 0.0f;
}

} // namespace

struct VideoPlayer::VideoPlayerImpl::Pipeline
{
	GstElement* playbin = nullptr;
	GstElement* appsink = nullptr;
	GstBus* bus = nullptr;

	// The playbin is set to the NULL state before its last reference goes, so its streaming
	// threads stop before the elements are freed.
	~Pipeline()
	{
		if (playbin)
		{
			gst_element_set_state(playbin, GST_STATE_NULL);
			gst_object_unref(playbin);
		}
		if (appsink)
			gst_object_unref(appsink);
		if (bus)
			gst_object_unref(bus);
	}

	/** Builds the playbin for the URI and starts it; false when it cannot. */
	bool start(const std::string& uri)
	{
		playbin = gst_element_factory_make("playbin", nullptr);
		appsink = gst_element_factory_make("appsink", nullptr);
		if (!playbin || !appsink)
			return false;
		// Sinking the floating reference means this struct holds its own reference to the appsink,
		// separate from the one the playbin takes in start(); the destructor drops both.
		gst_object_ref_sink(appsink);
		GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
		// The RGBA caps make playbin convert every picture. With max-buffers 2 and drop TRUE,
		// pictures the main thread has not pulled are discarded instead of stalling the stream,
		// and sync shows each one at its clock time.
		g_object_set(appsink, "caps", caps, "max-buffers", 2, "drop", TRUE, "sync", TRUE, nullptr);
		gst_caps_unref(caps);
		GstElement* audio = gst_element_factory_make("autoaudiosink", nullptr);
		if (!audio)
			audio = gst_element_factory_make("fakesink", nullptr);
		g_object_set(playbin, "uri", uri.c_str(), "video-sink", appsink, nullptr);
		if (audio)
			g_object_set(playbin, "audio-sink", audio, nullptr);
		bus = gst_element_get_bus(playbin);
		// An asynchronous start counts as success here; any error that comes later arrives on the
		// bus and is handled in update().
		return gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
	}
};

bool VideoPlayer::isSupported()
{
	return initialiseGStreamer();
}

VideoPlayer::VideoPlayerImpl::VideoPlayerImpl(VideoPlayer* owner) :
	VideoPlayerImplBase(owner),
	m_shown(false),
	m_busy(false),
	m_startedAnnounced(false),
	m_failedToStart(false)
{
}

VideoPlayer::VideoPlayerImpl::~VideoPlayerImpl()
{
	close();
}

// This always returns true. A failure only sets m_failedToStart, so the next update() reports
// PLAYBACK_ERROR on the main thread. The second parameter is ignored.
bool VideoPlayer::VideoPlayerImpl::play(const std::string& url, bool)
{
	announceVideoPreparing(url);
	// Any earlier movie is torn down silently, with no ended announcement.
	stopPipeline(nullptr, nullptr);
	m_busy = true;
	m_startedAnnounced = false;
	m_failedToStart = false;
	m_frame.width = 0;
	m_frame.height = 0;
	m_frame.pixels.clear();

	const std::string uri = initialiseGStreamer() ? fileURI(url) : std::string();
	if (uri.empty())
	{
		LANG_LOG_WARNING(TAG, "Cannot play %s: not a local movie file, or no video decoder", url.c_str());
		m_failedToStart = true;
		return true;
	}
	m_pipeline.reset(new Pipeline);
	if (!m_pipeline->start(uri))
	{
		LANG_LOG_WARNING(TAG, "Cannot play %s", url.c_str());
		m_pipeline.reset();
		m_failedToStart = true;
	}
	return true;
}

void VideoPlayer::VideoPlayerImpl::show()
{
	m_shown = true;
}

void VideoPlayer::VideoPlayerImpl::hide()
{
	m_shown = false;
}

void VideoPlayer::VideoPlayerImpl::close()
{
	stopPipeline(nullptr, nullptr);
	m_failedToStart = false;
	m_busy = false;
	hide();
}

// Position and duration are queried before the pipeline is destroyed. Each output stays 0 when
// there is no pipeline or when its query fails.
void VideoPlayer::VideoPlayerImpl::stopPipeline(float* currentTime, float* duration)
{
	if (currentTime)
		*currentTime = 0;
	if (duration)
		*duration = 0;
	if (!m_pipeline)
		return;
	gint64 position = 0;
	gint64 length = 0;
	if (currentTime && gst_element_query_position(m_pipeline->playbin, GST_FORMAT_TIME, &position))
		*currentTime = seconds(position);
	if (duration && gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &length))
		*duration = seconds(length);
	m_pipeline.reset();
}

void VideoPlayer::VideoPlayerImpl::finish(VideoPlayerListener::PlaybackEndReason reason)
{
	float currentTime = 0;
	float duration = 0;
	stopPipeline(&currentTime, &duration);
	// At EOS the reported time is the full duration. For example, a position of 9.96 in a 10 s
	// movie is reported as 10.
	if (reason == VideoPlayerListener::PLAYBACK_ENDED && duration > 0)
		currentTime = duration;
	// m_busy is cleared before the announcement, because a listener may call play() again, and
	// play() sets it back to true.
	m_busy = false;
	announceVideoEnded(reason, currentTime, duration);
}

// This is close() plus a cancellation announcement. The pipeline is gone before the announcement,
// so no bus message from it follows.
void VideoPlayer::VideoPlayerImpl::closeButtonClicked()
{
	stopPipeline(nullptr, nullptr);
	m_failedToStart = false;
	m_busy = false;
	hide();
	announceVideoCancelled();
}

void VideoPlayer::VideoPlayerImpl::takeFrame()
{
	GstSample* newest = nullptr;
	// Every queued sample is drained and only the newest is kept, so a slow frame skips pictures
	// instead of falling behind.
	while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_pipeline->appsink), 0))
	{
		if (newest)
			gst_sample_unref(newest);
		newest = sample;
	}
	if (!newest)
		return;
	GstVideoInfo info;
	GstBuffer* buffer = gst_sample_get_buffer(newest);
	GstCaps* caps = gst_sample_get_caps(newest);
	GstVideoFrame frame;
	if (buffer && caps && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_RGBA &&
		info.width > 0 && info.height > 0 && info.width <= MAX_SIDE && info.height <= MAX_SIDE &&
		gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
	{
		const size_t row = size_t(info.width) * 4;
		const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
		const uint8_t* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
		// A stride shorter than one row leaves the previous picture unchanged.
		if (stride >= int(row))
		{
			m_frame.pixels.resize(row * size_t(info.height));
			// Rows are copied one at a time to drop the padding. For example, width 100 gives
			// 400-byte rows; with a stride of 416, 16 bytes are skipped after each row.
			for (int y = 0; y < info.height; ++y)
				std::memcpy(&m_frame.pixels[row * size_t(y)], data + size_t(stride) * size_t(y), row);
			m_frame.width = info.width;
			m_frame.height = info.height;
			// The serial changes with every new picture, so readers can tell that the pixels were
			// replaced.
			++m_frame.serial;
		}
		gst_video_frame_unmap(&frame);
	}
	gst_sample_unref(newest);
}

void VideoPlayer::VideoPlayerImpl::update()
{
	if (m_failedToStart)
	{
		m_failedToStart = false;
		finish(VideoPlayerListener::PLAYBACK_ERROR);
		return;
	}
	if (!m_pipeline)
		return;
	takeFrame();
	// One message at a time: an ending may start the next movie (a new pipeline).
	while (m_pipeline)
	{
		// gst_bus_pop does not block, so the loop ends once the bus is empty.
		GstMessage* message = gst_bus_pop(m_pipeline->bus);
		if (!message)
			break;
		switch (GST_MESSAGE_TYPE(message))
		{
		case GST_MESSAGE_ERROR:
		{
			GError* error = nullptr;
			gst_message_parse_error(message, &error, nullptr);
			LANG_LOG_WARNING(TAG, "Playback failed: %s", error ? error->message : "unknown error");
			g_clear_error(&error);
			gst_message_unref(message);
			// finish() has destroyed the pipeline and its bus, so the loop must not go on.
			finish(VideoPlayerListener::PLAYBACK_ERROR);
			return;
		}
		case GST_MESSAGE_EOS:
			gst_message_unref(message);
			finish(VideoPlayerListener::PLAYBACK_ENDED);
			return;
		case GST_MESSAGE_STATE_CHANGED:
			// Child elements post their own state changes; only the playbin's own changes count
			// here.
			if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline->playbin))
			{
				GstState oldState, newState, pending;
				gst_message_parse_state_changed(message, &oldState, &newState, &pending);
				if (newState == GST_STATE_PLAYING)
				{
					m_busy = false;
					// The start is announced once per movie, so resuming PLAYING after buffering
					// stays silent.
					if (!m_startedAnnounced)
					{
						m_startedAnnounced = true;
						gst_message_unref(message);
						announceVideoStarted();
						// The message is already released, so the release at the bottom is
						// skipped. The loop rechecks m_pipeline because the listener may have
						// closed this movie or started another.
						continue;
					}
				}
			}
			break;
		case GST_MESSAGE_BUFFERING:
		{
			gint percent = 100;
			gst_message_parse_buffering(message, &percent);
			// Below 100 percent the player counts as busy; at 100 percent it no longer does.
			m_busy = percent < 100;
			break;
		}
		default:
			break;
		}
		gst_message_unref(message);
	}
}

} // pf
