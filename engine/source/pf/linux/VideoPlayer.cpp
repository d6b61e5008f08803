// The video player on Linux: one GStreamer playbin per movie, its pictures
// converted to RGBA into an appsink that the main thread empties once per
// frame, its sound to the system's audio sink (a silent sink where there is
// none). The bus is read on the main thread too (update()), so every
// announcement happens there, never inside the call that started a movie.
//
// The main thread never waits for the pipeline: a state change runs its
// elements' start-up in the calling thread (a file source opening its file,
// for one), and a source held in open() or read() holds the state change and
// every later one with it. So the state changes and seeks of each pipeline
// run in order on a thread of its own, and a movie that has not started
// within the start time-out ends as failed. Only regular files are handed
// over at all.

#include <pf/VideoPlayer.h>

#include <lang/log.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace pf
{

namespace
{

const char* const TAG = "VideoPlayer";

/** Largest picture taken (pixels a side). */
const int MAX_SIDE = 8192;

/** Seconds a movie may take to start playing. */
float g_startTimeout = VideoPlayer::START_TIMEOUT_SECONDS;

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
	if (gst_uri_is_valid(url.c_str()))
	{
		gchar* protocol = gst_uri_get_protocol(url.c_str());
		const bool file = protocol && std::strcmp(protocol, "file") == 0;
		g_free(protocol);
		return file ? url : std::string();
	}
	gchar* uri = gst_filename_to_uri(url.c_str(), nullptr);
	std::string out = uri ? uri : "";
	g_free(uri);
	return out;
}

/** Why the file: URI names no regular file (a FIFO or a device would hold the reader), or "" when it does. */
std::string notARegularFile(const std::string& uri)
{
	gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
	if (!path)
		return "not a file address";
	struct stat st;
	const int result = stat(path, &st);
	const int error = errno;
	g_free(path);
	if (result != 0)
		return std::strerror(error);
	if (!S_ISREG(st.st_mode))
		return "not a regular file";
	return std::string();
}

float seconds(gint64 nanoseconds)
{
	return nanoseconds > 0 ? float(double(nanoseconds) / double(GST_SECOND)) : 0.0f;
}

/**
 * Runs the state changes and seeks of one pipeline in order on a thread of
 * its own. close() queues the pipeline's end (state NULL), after which the
 * thread drops its reference and ends. A job that never returns keeps only
 * its own thread (and the pipeline) and nothing else.
 */
class PipelineWorker
{
public:
	typedef std::function<bool(GstElement*)> Job;

	/** Takes a reference of the pipeline for the thread; without a thread the worker counts as failed. */
	explicit PipelineWorker(GstElement* pipeline) :
		m_shared(std::make_shared<Shared>())
	{
		m_shared->pipeline = GST_ELEMENT(gst_object_ref(pipeline));
		try
		{
			std::thread(&PipelineWorker::run, m_shared).detach();
		}
		catch (const std::system_error& e)
		{
			LANG_LOG_ERROR(TAG, "No thread for the movie: %s", e.what());
			gst_object_unref(m_shared->pipeline);
			m_shared->pipeline = nullptr;
			m_shared->closing = true;
			m_shared->failed = true;
		}
	}

	~PipelineWorker() { close(); }

	/** Queues the job; one that gives false marks the pipeline failed. */
	void post(const Job& job)
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		if (m_shared->closing)
			return;
		m_shared->jobs.push_back(job);
		m_shared->wake.notify_one();
	}

	/** Drops the jobs still waiting and queues the pipeline's end; nothing can be queued after it. */
	void close()
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		if (m_shared->closing)
			return;
		m_shared->closing = true;
		m_shared->jobs.clear();
		m_shared->wake.notify_one();
	}

	/** No job waits or runs: the pipeline's state is not changing on our account. */
	bool idle() const
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		return m_shared->jobs.empty() && !m_shared->running;
	}

	/** A job failed (a state change the pipeline refused). */
	bool failed() const
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		return m_shared->failed;
	}

private:
	struct Shared
	{
		mutable std::mutex mutex;
		std::condition_variable wake;
		std::deque<Job> jobs;
		bool running = false;
		bool closing = false;
		bool failed = false;
		GstElement* pipeline = nullptr;
	};

	std::shared_ptr<Shared> m_shared;

	static void run(std::shared_ptr<Shared> shared)
	{
		for (;;)
		{
			Job job;
			{
				std::unique_lock<std::mutex> lock(shared->mutex);
				shared->wake.wait(lock, [&] { return !shared->jobs.empty() || shared->closing; });
				if (shared->jobs.empty())
					break;
				job = shared->jobs.front();
				shared->jobs.pop_front();
				shared->running = true;
			}
			const bool ok = job(shared->pipeline);
			std::lock_guard<std::mutex> lock(shared->mutex);
			shared->running = false;
			if (!ok)
				shared->failed = true;
		}
		gst_element_set_state(shared->pipeline, GST_STATE_NULL);
		gst_object_unref(shared->pipeline);
		shared->pipeline = nullptr;
	}

	PipelineWorker(const PipelineWorker&) = delete;
	PipelineWorker& operator=(const PipelineWorker&) = delete;
};

bool setState(GstElement* pipeline, GstState state)
{
	return gst_element_set_state(pipeline, state) != GST_STATE_CHANGE_FAILURE;
}

} // namespace

struct VideoPlayer::VideoPlayerImpl::Pipeline
{
	GstElement* playbin = nullptr;
	GstElement* appsink = nullptr;
	GstBus* bus = nullptr;
	std::unique_ptr<PipelineWorker> worker;

	~Pipeline()
	{
		// The worker sets the state to NULL; nothing here waits for it.
		worker.reset();
		if (playbin)
			gst_object_unref(playbin);
		if (appsink)
			gst_object_unref(appsink);
		if (bus)
			gst_object_unref(bus);
	}

	/** Builds the playbin for the URI and has it started; false when it cannot be built. */
	bool start(const std::string& uri)
	{
		playbin = gst_element_factory_make("playbin", nullptr);
		appsink = gst_element_factory_make("appsink", nullptr);
		if (!playbin || !appsink)
			return false;
		gst_object_ref_sink(playbin);
		gst_object_ref_sink(appsink);
		GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
		g_object_set(appsink, "caps", caps, "max-buffers", 2, "drop", TRUE, "sync", TRUE, nullptr);
		gst_caps_unref(caps);
		GstElement* audio = gst_element_factory_make("autoaudiosink", nullptr);
		if (!audio)
			audio = gst_element_factory_make("fakesink", nullptr);
		g_object_set(playbin, "uri", uri.c_str(), "video-sink", appsink, nullptr);
		if (audio)
			g_object_set(playbin, "audio-sink", audio, nullptr);
		bus = gst_element_get_bus(playbin);
		worker.reset(new PipelineWorker(playbin));
		worker->post([](GstElement* p) { return setState(p, GST_STATE_PLAYING); });
		return true;
	}
};

bool VideoPlayer::isSupported()
{
	return initialiseGStreamer();
}

void VideoPlayer::setStartTimeout(float seconds)
{
	g_startTimeout = seconds >= 0.0f ? seconds : START_TIMEOUT_SECONDS;
}

VideoPlayer::VideoPlayerImpl::VideoPlayerImpl(VideoPlayer* owner) :
	VideoPlayerImplBase(owner),
	m_shown(false),
	m_busy(false),
	m_startedAnnounced(false),
	m_failedToStart(false),
	m_userControl(false),
	m_paused(false),
	m_position(0.0f),
	m_duration(0.0f)
{
}

VideoPlayer::VideoPlayerImpl::~VideoPlayerImpl()
{
	close();
}

bool VideoPlayer::VideoPlayerImpl::play(const std::string& url, bool userControl)
{
	announceVideoPreparing(url);
	stopPipeline(nullptr, nullptr);
	m_busy = true;
	m_startedAnnounced = false;
	m_failedToStart = false;
	m_userControl = userControl;
	m_paused = false;
	m_position = 0.0f;
	m_duration = 0.0f;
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
	const std::string refused = notARegularFile(uri);
	if (!refused.empty())
	{
		LANG_LOG_WARNING(TAG, "Cannot play %s: %s", url.c_str(), refused.c_str());
		m_failedToStart = true;
		return true;
	}
	m_startDeadline = std::chrono::steady_clock::now() +
		std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(g_startTimeout));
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
	m_paused = false;
	hide();
}

void VideoPlayer::VideoPlayerImpl::setPaused(bool paused)
{
	if (!m_pipeline || !m_startedAnnounced || paused == m_paused)
		return;
	m_paused = paused;
	const GstState state = paused ? GST_STATE_PAUSED : GST_STATE_PLAYING;
	m_pipeline->worker->post([state](GstElement* p) { return setState(p, state); });
}

void VideoPlayer::VideoPlayerImpl::seek(float seconds)
{
	if (!m_pipeline || !m_startedAnnounced)
		return;
	const float target = std::max(0.0f, m_duration > 0.0f ? std::min(seconds, m_duration) : seconds);
	m_position = target;
	const gint64 at = gint64(double(target) * double(GST_SECOND));
	m_pipeline->worker->post([at](GstElement* p) {
		if (!gst_element_seek_simple(p, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
			LANG_LOG_WARNING(TAG, "The movie could not be moved to %.2f s", double(at) / double(GST_SECOND));
		// A seek the movie refuses leaves it playing where it was.
		return true;
	});
}

void VideoPlayer::VideoPlayerImpl::doneButtonClicked()
{
	if (m_pipeline)
		finish(VideoPlayerListener::USER_EXITED);
}

void VideoPlayer::VideoPlayerImpl::readTimes()
{
	// Queries only while no state change or seek is under way, so none of them waits for one.
	if (!m_pipeline || !m_startedAnnounced || !m_pipeline->worker->idle())
		return;
	gint64 position = 0;
	gint64 length = 0;
	if (gst_element_query_position(m_pipeline->playbin, GST_FORMAT_TIME, &position))
		m_position = seconds(position);
	if (gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &length))
		m_duration = seconds(length);
}

void VideoPlayer::VideoPlayerImpl::stopPipeline(float* currentTime, float* duration)
{
	readTimes();
	if (currentTime)
		*currentTime = m_pipeline ? m_position : 0.0f;
	if (duration)
		*duration = m_pipeline ? m_duration : 0.0f;
	m_pipeline.reset();
}

void VideoPlayer::VideoPlayerImpl::finish(VideoPlayerListener::PlaybackEndReason reason)
{
	float currentTime = 0;
	float duration = 0;
	stopPipeline(&currentTime, &duration);
	if (reason == VideoPlayerListener::PLAYBACK_ENDED && duration > 0)
		currentTime = duration;
	m_failedToStart = false;
	m_busy = false;
	m_paused = false;
	announceVideoEnded(reason, currentTime, duration);
}

void VideoPlayer::VideoPlayerImpl::closeButtonClicked()
{
	stopPipeline(nullptr, nullptr);
	m_failedToStart = false;
	m_busy = false;
	m_paused = false;
	hide();
	announceVideoCancelled();
}

void VideoPlayer::VideoPlayerImpl::takeFrame()
{
	GstSample* newest = nullptr;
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
		if (stride >= int(row))
		{
			m_frame.pixels.resize(row * size_t(info.height));
			for (int y = 0; y < info.height; ++y)
				std::memcpy(&m_frame.pixels[row * size_t(y)], data + size_t(stride) * size_t(y), row);
			m_frame.width = info.width;
			m_frame.height = info.height;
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
		finish(VideoPlayerListener::PLAYBACK_ERROR);
		return;
	}
	if (!m_pipeline)
		return;
	if (!m_startedAnnounced && m_pipeline->worker->failed())
	{
		LANG_LOG_WARNING(TAG, "The movie could not be started");
		finish(VideoPlayerListener::PLAYBACK_ERROR);
		return;
	}
	if (!m_startedAnnounced && std::chrono::steady_clock::now() >= m_startDeadline)
	{
		LANG_LOG_WARNING(TAG, "The movie did not start playing within %g s", double(g_startTimeout));
		finish(VideoPlayerListener::PLAYBACK_ERROR);
		return;
	}
	takeFrame();
	// One message at a time: an ending may start the next movie (a new pipeline).
	while (m_pipeline)
	{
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
			finish(VideoPlayerListener::PLAYBACK_ERROR);
			return;
		}
		case GST_MESSAGE_EOS:
			gst_message_unref(message);
			finish(VideoPlayerListener::PLAYBACK_ENDED);
			return;
		case GST_MESSAGE_STATE_CHANGED:
			if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline->playbin))
			{
				GstState oldState, newState, pending;
				gst_message_parse_state_changed(message, &oldState, &newState, &pending);
				if (newState == GST_STATE_PLAYING)
				{
					m_busy = false;
					if (!m_startedAnnounced)
					{
						m_startedAnnounced = true;
						gst_message_unref(message);
						readTimes();
						announceVideoStarted();
						continue;
					}
				}
			}
			break;
		case GST_MESSAGE_BUFFERING:
		{
			gint percent = 100;
			gst_message_parse_buffering(message, &percent);
			m_busy = percent < 100;
			break;
		}
		default:
			break;
		}
		gst_message_unref(message);
	}
	readTimes();
}

} // pf
