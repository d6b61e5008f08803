#ifndef GAME_AUDIOSERVICE_H
#define GAME_AUDIOSERVICE_H

#include <audio/AudioConfiguration.h>
#include <io/FileFormat.h>
#include <lang/Ptr.h>
#include <map>
#include <string>
#include <vector>

namespace audio
{
class AudioClip;
class AudioInput;
class AudioOutput;
}

namespace game
{

/**
 * The game's audio output and input and its audio clips by name.
 *
 * Playing, stopping, starting the output and making clips from files need
 * an output and raise "Trying to ... but no audio output has been created"
 * without one; the queries, the master volume and the stops of output and
 * input are silent then. A clip stored under a name that has one stops the
 * old clip on the output first.
 */
class AudioService
{
public:
	AudioService();

	/** Drops the clips, then the input, then the output. */
	~AudioService();

	/** Drops the current output first, so that it is gone before the new one is made. */
	audio::AudioOutput* createOutput(const audio::AudioConfiguration& configuration);
	/** Drops the current input first, so that it is gone before the new one is made. */
	audio::AudioInput* createInput(const audio::AudioConfiguration& configuration);

	/**
	 * Stores under name a clip of the bundle file path in format: streamed
	 * from the file, or decoded whole into memory first.
	 */
	void createClip(const std::string& name, const std::string& path, io::FileFormat format, bool stream);

	/** Stores under name a clip that plays clips one after the other. */
	void createCompositeClip(const std::string& name, std::vector<lang::Ptr<audio::AudioClip>> clips);

	audio::AudioClip* getClip(const std::string& name) const;

	/** The instance id, or -1 for a name without a clip or when the output refuses. */
	int playClip(const std::string& name, float volume, bool loop, int track);
	void stopClip(const std::string& name);
	void stopAllClips();
	bool isPlaying(const std::string& name) const;
	bool isPlaying(int id) const;

	void setMasterVolume(float volume);
	/** 0 without output. */
	float getMasterVolume() const;

	void startOutput();
	void stopOutput();
	void startInput();
	void stopInput();

	audio::AudioOutput* getOutput() const { return m_output.get(); }
	audio::AudioInput* getInput() const { return m_input.get(); }

private:
	lang::Ptr<audio::AudioOutput> m_output;
	lang::Ptr<audio::AudioInput> m_input;
	std::map<std::string, lang::Ptr<audio::AudioClip>> m_clips;

	void storeClip(const std::string& name, audio::AudioClip* clip);

	AudioService(const AudioService&) = delete;
	AudioService& operator=(const AudioService&) = delete;
};

} // game

#endif // GAME_AUDIOSERVICE_H
