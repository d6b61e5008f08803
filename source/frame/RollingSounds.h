#ifndef FRAME_ROLLINGSOUNDS_H
#define FRAME_ROLLINGSOUNDS_H

namespace game
{
class Resources;
}

namespace frame
{

/** The three looping rolling sounds, in the order of their levels. */
enum RollingSound
{
	ROLLING_WOOD = 0,
	ROLLING_ROCK = 1,
	ROLLING_LIGHT = 2,
	ROLLING_SOUND_COUNT = 3,
};

/** Where the rolling sounds play: the resources' audio output, or a fake in tests. */
class SoundSink
{
public:
	virtual ~SoundSink() = default;
	/** The id of the playing instance, or -1 (no output, no such sound, a full track). */
	virtual int playLooped(const char* sound, float volume, int track) = 0;
	virtual bool isPlaying(int id) = 0;
	virtual void setVolume(int id, float volume) = 0;
	/** Stops every instance of the sound. */
	virtual void stop(const char* sound) = 0;
};

/** The sounds of the game's resources on their audio output; silent without one. */
class ResourceSoundSink : public SoundSink
{
public:
	explicit ResourceSoundSink(game::Resources* resources) :
		m_resources(resources)
	{
	}
	int playLooped(const char* sound, float volume, int track) override;
	bool isPlaying(int id) override;
	void setVolume(int id, float volume) override;
	void stop(const char* sound) override;

private:
	game::Resources* m_resources;
};

/**
 * The rolling sounds driven by the loudest rolling object of each kind:
 * a level above 0 plays the sound looped on track 2 at that volume (or sets
 * the volume of the playing instance), 0 stops it.
 */
class RollingSounds
{
public:
	/** The track the rolling sounds play on. */
	static const int TRACK = 2;
	/** The sound names: "wood_rolling", "rock_rolling", "light_rolling". */
	static const char* const NAMES[ROLLING_SOUND_COUNT];

	explicit RollingSounds(SoundSink& sink) :
		m_sink(sink)
	{
	}

	void drive(const float levels[ROLLING_SOUND_COUNT]);
	void stopAll();
	/** Forgets the instances (a new level); they are not stopped. */
	void forget();
	int id(int sound) const { return m_ids[sound]; }

private:
	SoundSink& m_sink;
	int m_ids[ROLLING_SOUND_COUNT] = {-1, -1, -1};
};

} // frame

#endif // FRAME_ROLLINGSOUNDS_H
