/*
 * Mixes playing clip instances into one 8- or 16-bit PCM buffer. Application calls add instances
 * to m_queued under m_mutex. Each mix flushes them into m_playing, drops the ended ones, and
 * copies the live ones to m_mixing, so fetching and summing run without m_mutex; m_mixMutex keeps
 * mixes one at a time. endMix carries ends that happened during the mix back to m_playing. The
 * clip and cursor references the mixer lets go are deferred and released by the next application
 * call through releaseDeferred.
 */
#include <audio/AudioMixer.h>
#include <audio/AudioClip.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <mutex>

namespace audio
{

namespace
{

// Clamps instead of wrapping: an accumulator at INT32_MAX plus 5 stays INT32_MAX.
inline int32_t saturatingAdd(int32_t a, int64_t b)
{
	int64_t sum = int64_t(a) + b;
	if (sum > INT32_MAX)
		return INT32_MAX;
	if (sum < INT32_MIN)
		return INT32_MIN;
	return int32_t(sum);
}

} // namespace

AudioMixer::AudioMixer() :
	m_nextId(0),
	m_started(false)
{
	for (int i = 0; i < TRACK_COUNT; ++i)
	{
		// Each track starts at full volume with no clip limit (-1).
		m_trackVolume[i].store(1.f);
		m_clipCountLimit[i].store(-1);
	}
}

AudioMixer::~AudioMixer()
{
}

void AudioMixer::checkTrack(int track)
{
	// Every track-indexed call checks here first and throws for an index outside the per-track
	// arrays.
	if (track < 0 || track >= TRACK_COUNT)
		throw lang::Exception(lang::Format("Audio track {0} is out of range (0 to 7)", track));
}

void AudioMixer::start()
{
	m_started.store(true);
}

void AudioMixer::stop()
{
	m_started.store(false);
}

int AudioMixer::playClip(AudioClip* clip, float volume, bool loop, int track)
{
	releaseDeferred();
	// Returns -1 when the mixer is stopped, the track is at its limit, or the clip is null. An
	// out-of-range track throws in getPlayingClipCount first.
	if (!m_started.load())
		return -1;
	const int count = getPlayingClipCount(track);
	const int limit = m_clipCountLimit[track].load();
	if ((limit != -1 && count >= limit) || !clip)
		return -1;

	// An MP3 clip's instance gets a decoder of its own; making it reads the
	// file's header, which the feeder thread need not wait for.
	lang::Ptr<AudioClipCursor> cursor = new AudioClipCursor;
	clip->prepareCursor(*cursor);

	std::lock_guard<lang::Mutex> lock(m_mutex);
	// The first count was taken without the lock, so it is checked again under it. With a limit of
	// 2 and a count of 1, two concurrent calls could otherwise both pass.
	if (limit != -1 && countLocked(track) >= limit)
		return -1;
	AudioClipInstance instance;
	instance.clip = clip;
	instance.cursor = cursor;
	instance.volume = volume;
	instance.id = m_nextId++;
	instance.track = track;
	instance.loop = loop;
	instance.ended = false;
	// The instance waits in m_queued until the next flush moves it to m_playing; ids count up from
	// 0.
	m_queued.push_back(instance);
	return instance.id;
}

int AudioMixer::getPlayingClipCount(int track)
{
	checkTrack(track);
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	return countLocked(track);
}

// The caller holds m_mutex. Instances marked ended but not yet flushed are not counted.
int AudioMixer::countLocked(int track) const
{
	int count = 0;
	for (const AudioClipInstance& i : m_queued)
		if (i.track == track && !i.ended)
			++count;
	for (const AudioClipInstance& i : m_playing)
		if (i.track == track && !i.ended)
			++count;
	return count;
}

bool AudioMixer::isClipPlaying(AudioClip* clip)
{
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	for (const AudioClipInstance& i : m_queued)
		if (i.clip == clip && !i.ended)
			return true;
	for (const AudioClipInstance& i : m_playing)
		if (i.clip == clip && !i.ended)
			return true;
	return false;
}

bool AudioMixer::isClipPlaying(int id)
{
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	for (const AudioClipInstance& i : m_queued)
		if (i.id == id && !i.ended)
			return true;
	for (const AudioClipInstance& i : m_playing)
		if (i.id == id && !i.ended)
			return true;
	return false;
}

// This only marks instances ended; the next flush removes them and defers their references.
void AudioMixer::stopClip(AudioClip* clip)
{
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	for (AudioClipInstance& i : m_queued)
		if (i.clip == clip)
			i.ended = true;
	for (AudioClipInstance& i : m_playing)
		if (i.clip == clip)
			i.ended = true;
}

void AudioMixer::stopClips()
{
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	for (AudioClipInstance& i : m_queued)
		i.ended = true;
	for (AudioClipInstance& i : m_playing)
		i.ended = true;
}

void AudioMixer::setClipVolume(int id, float volume)
{
	releaseDeferred();
	std::lock_guard<lang::Mutex> lock(m_mutex);
	for (AudioClipInstance& i : m_queued)
		if (i.id == id)
			i.volume = volume;
	for (AudioClipInstance& i : m_playing)
		if (i.id == id)
			i.volume = volume;
}

void AudioMixer::setTrackVolume(float volume, int track)
{
	checkTrack(track);
	// Clamps to 0..1, so 1.5 gives 1 and -0.2 gives 0.
	float v = volume > 1.f ? 1.f : (volume > 0.f ? volume : 0.f); // NaN gives 0
	m_trackVolume[track].store(v);
}

float AudioMixer::getTrackVolume(int track) const
{
	checkTrack(track);
	return m_trackVolume[track].load();
}

void AudioMixer::setClipCountLimit(int track, int limit)
{
	checkTrack(track);
	// -1 means no limit; any other value is compared by playClip as count >= limit.
	m_clipCountLimit[track].store(limit);
}

void AudioMixer::flushQueueAndRemoveEndedClips()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	flushLocked();
}

void AudioMixer::flushLocked()
{
	// Queued instances join the end of m_playing, so survivors keep their relative order, which
	// endMix's search relies on.
	m_playing.insert(m_playing.end(), std::make_move_iterator(m_queued.begin()), std::make_move_iterator(m_queued.end()));
	m_queued.clear();
	// Walks backwards so that erasing index i leaves the indexes still to visit unchanged.
	for (size_t i = m_playing.size(); i-- > 0;)
	{
		if (m_playing[i].ended)
		{
			letGo(m_playing[i]);
			m_playing.erase(m_playing.begin() + long(i));
		}
	}
}

void AudioMixer::letGo(AudioClipInstance& instance)
{
	// this may be the feeder thread: the main thread releases them
	m_released.defer(instance.clip);
	m_released.defer(instance.cursor);
}

int AudioMixer::releaseDeferred()
{
	return m_released.releaseAll();
}

void AudioMixer::beginMix(unsigned scratchBytes, size_t accumulatorValues)
{
	// The scratch buffer only grows; the accumulator is zeroed to exactly this mix's sample count.
	if (m_scratch.size() < scratchBytes)
		m_scratch.resize(scratchBytes);
	m_accumulator.assign(accumulatorValues, 0);

	std::lock_guard<lang::Mutex> lock(m_mutex);
	flushLocked();
	// Copies live instances, with their clip and cursor references, so the mix can fetch without
	// holding m_mutex.
	for (const AudioClipInstance& instance : m_playing)
		if (!instance.ended)
			m_mixing.push_back(instance);
}

void AudioMixer::endMix()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	// m_playing keeps its order between flushes: look each instance up from where the last one was found
	size_t next = 0;
	for (AudioClipInstance& mixed : m_mixing)
	{
		AudioClipInstance* entry = nullptr;
		// The search is circular and starts just past the last match. With mixing A,C and playing
		// A,B,C, A is found at k=0 (next becomes 1), and C is found at k=1.
		for (size_t k = 0; k < m_playing.size() && !entry; ++k)
		{
			AudioClipInstance& candidate = m_playing[(next + k) % m_playing.size()];
			if (candidate.id == mixed.id)
			{
				entry = &candidate;
				next = (next + k + 1) % m_playing.size();
			}
		}
		// an instance that ended in this mix ends in the list; the application may have ended it meanwhile too
		if (entry && mixed.ended)
			entry->ended = true;
		// one that left the list meanwhile (a flush on another thread) holds its last references here
		if (!entry)
			letGo(mixed);
	}
	// the others' references are not the last: the list holds them, under the mutex
	m_mixing.clear();
}

int AudioMixer::gain(float volume, float trackVolume, double one)
{
	// volume * trackVolume scaled so that `one` is unity: 0.5 * 1.0 * 4096 gives 2048. NaN or zero
	// and below gives 0, and the result is capped at 65535.
	const double g = double(volume * trackVolume) * one;
	if (!(g > 0.0))
		return 0;
	if (g >= 65535.0)
		return 65535;
	return int(g);
}

int AudioMixer::fetch(AudioClipInstance& instance, int n)
{
	try
	{
		return instance.fetchData(m_scratch.data(), n);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR("Audio", "Stopped sound %d: %s", instance.id, e.what());
	}
	catch (...)
	{
		LANG_LOG_ERROR("Audio", "Stopped sound %d: unknown failure", instance.id);
	}
	// A fetch that throws is logged, and the instance is marked ended so the mix goes on without
	// it.
	instance.ended = true;
	return 0;
}

void AudioMixer::mixUnlimited16(const AudioConfiguration& output, void* out, unsigned bytes)
{
	// Serializes whole mixes, since m_scratch, m_accumulator and m_mixing are shared by every mix.
	std::lock_guard<std::mutex> mixing(m_mixMutex);
	// One accumulator value per 16-bit output sample; the scratch buffer is sized for the whole
	// output.
	const size_t values = bytes / 2;
	beginMix(bytes, values);
	MixEnd end(*this);

	int32_t* acc = m_accumulator.data();
	for (AudioClipInstance& instance : m_mixing)
	{
		const int64_t g = gain(instance.volume, m_trackVolume[instance.track].load(), 4096.0);
		// A mono clip mixed into stereo output reads half the bytes and adds each sample to both
		// channels.
		const bool spread = output.channels == 2 && instance.clip->channels() == 1;
		// the sound advances even when it is too quiet to be heard
		const int got = fetch(instance, int(spread ? bytes / 2 : bytes));
		if (g < 1 || got <= 0)
			continue;
		const uint8_t* p = m_scratch.data();
		const int samples = got / 2;
		if (spread)
		{
			for (int i = 0; i < samples; ++i)
			{
				// Little-endian signed sample. At unity gain 4096, (s * 4096) >> 12 returns s
				// unchanged.
				const int16_t s = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
				const int64_t v = (int64_t(s) * g) >> 12;
				acc[2 * i] = saturatingAdd(acc[2 * i], v);
				acc[2 * i + 1] = saturatingAdd(acc[2 * i + 1], v);
			}
		}
		else
		{
			for (int i = 0; i < samples; ++i)
			{
				const int16_t s = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
				acc[i] = saturatingAdd(acc[i], (int64_t(s) * g) >> 12);
			}
		}
	}

	uint8_t* o = static_cast<uint8_t*>(out);
	for (size_t i = 0; i < values; ++i)
	{
		// Sums beyond 16 bits clip here: two 30000 samples summing to 60000 give 32767.
		const int32_t v = std::min<int32_t>(32767, std::max<int32_t>(-32768, acc[i]));
		const uint16_t u = uint16_t(int16_t(v));
		o[2 * i] = uint8_t(u & 0xff);
		o[2 * i + 1] = uint8_t(u >> 8);
	}
	// An odd byte count leaves a last byte that no whole sample covers, so it is written as 0.
	if (bytes & 1)
		o[bytes - 1] = 0;
}

void AudioMixer::mixUnlimited8(const AudioConfiguration& output, void* out, unsigned bytes)
{
	std::lock_guard<std::mutex> mixing(m_mixMutex);
	beginMix(bytes, bytes);
	MixEnd end(*this);

	int32_t* acc = m_accumulator.data();
	for (AudioClipInstance& instance : m_mixing)
	{
		// 8-bit output uses 256 as unity and shifts right by 8.
		const int64_t g = gain(instance.volume, m_trackVolume[instance.track].load(), 256.0);
		const bool spread = output.channels == 2 && instance.clip->channels() == 1;
		const int got = fetch(instance, int(spread ? bytes / 2 : bytes));
		if (g < 1 || got <= 0)
			continue;
		const uint8_t* p = m_scratch.data();
		if (spread)
		{
			for (int i = 0; i < got; ++i)
			{
				// Unsigned 8-bit samples center on 128: 200 becomes 72, and times 256 shifted
				// right by 8 stays 72.
				const int64_t v = (int64_t(int(p[i]) - 128) * g) >> 8;
				acc[2 * i] = saturatingAdd(acc[2 * i], v);
				acc[2 * i + 1] = saturatingAdd(acc[2 * i + 1], v);
			}
		}
		else
		{
			for (int i = 0; i < got; ++i)
				acc[i] = saturatingAdd(acc[i], (int64_t(int(p[i]) - 128) * g) >> 8);
		}
	}

	uint8_t* o = static_cast<uint8_t*>(out);
	for (unsigned i = 0; i < bytes; ++i)
		o[i] = uint8_t(std::min<int32_t>(127, std::max<int32_t>(-128, acc[i])) + 128);
}

} // audio
