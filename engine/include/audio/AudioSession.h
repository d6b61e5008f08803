#ifndef AUDIO_AUDIOSESSION_H
#define AUDIO_AUDIOSESSION_H

namespace audio
{

/**
 * The process's audio session: its category, whether it is active, and the
 * listener that hears interruptions (another application taking the sound
 * device). This platform has no session service, so the session only keeps
 * its state; interruptions arrive only through simulateInterruption.
 *
 * One listener is registered at a time: the output that registered last.
 */
class AudioSession
{
public:
	enum InterruptionState
	{
		END_INTERRUPTION = 0,
		BEGIN_INTERRUPTION = 1,
	};

	enum Category
	{
		CATEGORY_NONE = 0,
		/** Mixes with other applications' sound and honours the silent switch. */
		CATEGORY_AMBIENT_SOUND = 1,
	};

	typedef void (*InterruptionListener)(void* clientData, unsigned long state);

	/** Makes listener (with its client data) the one that hears interruptions. */
	static void setInterruptionListener(InterruptionListener listener, void* clientData);
	/** Removes the listener if clientData is still the registered client. */
	static void removeInterruptionListener(void* clientData);
	/** The registered client data (null when none). */
	static void* interruptionClient();

	static void setCategory(Category category);
	static Category category();
	static void setActive(bool active);
	static bool isActive();

	/** Delivers an interruption's beginning or end to the listener as the platform would. */
	static void simulateInterruption(InterruptionState state);

private:
	AudioSession() = delete;
};

} // audio

#endif // AUDIO_AUDIOSESSION_H
