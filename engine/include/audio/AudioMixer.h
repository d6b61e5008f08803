#ifndef AUDIO_AUDIOMIXER_H
#define AUDIO_AUDIOMIXER_H

#include <audio/AudioClipInstance.h>
#include <audio/AudioConfiguration.h>
#include <audio/ReleaseQueue.h>
#include <lang/Mutex.h>
#include <lang/Object.h>
#include <atomic>
#include <mutex>
#include <stdint.h>
#include <vector>

namespace audio
{

class AudioClip;

/**
 * Eight-track software mixer. The application plays, stops and changes
 * instances; the output's feeder thread mixes them into device buffers.
 *
 * Every operation taking a track checks it first: a track outside 0 to 7
 * raises lang::Exception.
 *
 * Threads: the application (main thread) plays, stops and changes instances;
 * the output's feeder thread mixes. The mixer mutex guards the instance lists
 * and is held only briefly: a mix takes a copy of the playing instances under
 * it, reads and adds up their sound without it (so the application never
 * waits behind a clip's decoding or a disk), and then takes it again to mark
 * the instances that ended. A volume set during a mix applies from the next
 * one. The started flag, track volumes and limits are atomic.
 *
 * Instances that end are dropped by the flush of a mix, on the feeder thread.
 * Their clips, cursors and decoders are not released there: the mixer hands
 * the references to a release queue, and the main thread releases them at
 * its next clip call (play, stop, queries, volume) or releaseDeferred, so no
 * clip or decoder is ever destroyed on the feeder thread.
 *
 * Locks, in the order they are taken: the mix lock (one mix at a time), the
 * mixer mutex, the release queue's mutex. Nothing is released while any of
 * them is held.
 */
class AudioMixer : public lang::Object
{
public:
	enum
	{
		TRACK_COUNT = 8
	};

	AudioMixer();
	~AudioMixer() override;

	void start();
	void stop();
	bool isStarted() const { return m_started.load(); }

	/**
	 * Queues an instance of the clip; it sounds from the next mix.
	 * @return The instance id, or -1 when the mixer is stopped, the track is
	 * at its limit or the clip is null.
	 */
	int playClip(AudioClip* clip, float volume, bool loop, int track);
	/** Instances on the track, queued or playing, that have not ended. */
	int getPlayingClipCount(int track);
	bool isClipPlaying(AudioClip* clip);
	bool isClipPlaying(int id);
	/** Ends every instance of the clip. */
	void stopClip(AudioClip* clip);
	/** Ends every instance. */
	void stopClips();
	/** Sets the volume of the instance with that id (unclamped; an unknown id changes nothing). */
	void setClipVolume(int id, float volume);
	/** Stores the volume clamped to 0..1. */
	void setTrackVolume(float volume, int track);
	float getTrackVolume(int track) const;
	/** -1 = unlimited. */
	void setClipCountLimit(int track, int limit);

	/** Moves queued instances to the playing list and drops ended ones (their references go to the release queue). */
	void flushQueueAndRemoveEndedClips();

	/**
	 * Releases the clips, cursors and decoders of the instances the feeder
	 * thread has dropped (main thread; every clip call does it first).
	 * @return References released.
	 */
	int releaseDeferred();

	/** Fills bytes bytes of signed 16-bit output. */
	void mixUnlimited16(const AudioConfiguration& output, void* out, unsigned bytes);
	/** Fills bytes bytes of unsigned 8-bit output. */
	void mixUnlimited8(const AudioConfiguration& output, void* out, unsigned bytes);

	/**
	 * Fixed-point gain of a volume pair: volume x trackVolume x one, toward
	 * zero, limited to 0..65535 (NaN gives 0). one is 4096 for 16-bit and
	 * 256 for 8-bit output.
	 */
	static int gain(float volume, float trackVolume, double one);

private:
	lang::Mutex m_mutex;
	/** Held through a whole mix: the scratch buffer, accumulator and m_mixing belong to it. */
	std::mutex m_mixMutex;
	std::atomic<float> m_trackVolume[TRACK_COUNT];
	std::atomic<int> m_clipCountLimit[TRACK_COUNT];
	std::vector<uint8_t> m_scratch;
	std::vector<int32_t> m_accumulator;
	std::vector<AudioClipInstance> m_playing;
	std::vector<AudioClipInstance> m_queued;
	/** The instances of the mix in progress (copies sharing clip and cursor with m_playing). */
	std::vector<AudioClipInstance> m_mixing;
	/** References the feeder thread let go of, for the main thread to release. */
	ReleaseQueue m_released;
	int m_nextId;
	std::atomic<bool> m_started;

	static void checkTrack(int track);
	/** The flush, with the mixer mutex held. */
	void flushLocked();
	/** Instances on the track that have not ended, with the mixer mutex held. */
	int countLocked(int track) const;
	/** Hands the instance's references to the release queue. */
	void letGo(AudioClipInstance& instance);
	/** Sizes the working buffers, flushes and copies the instances to mix (takes the mixer mutex). */
	void beginMix(unsigned scratchBytes, size_t accumulatorValues);
	/** Marks the instances that ended in the mix and lets go of the copies (takes the mixer mutex). */
	void endMix();
	/** Ends the mix when the mixing code is left, however it is left. */
	struct MixEnd
	{
		AudioMixer& mixer;
		explicit MixEnd(AudioMixer& m) :
			mixer(m)
		{}
		~MixEnd() { mixer.endMix(); }
	};
	/** Fetches for one instance, ending it (with a log line) when its clip fails. */
	int fetch(AudioClipInstance& instance, int n);

	AudioMixer(const AudioMixer&) = delete;
	AudioMixer& operator=(const AudioMixer&) = delete;
};

} // audio

#endif // AUDIO_AUDIOMIXER_H
