#include <audio/AudioSession.h>
#include <mutex>

namespace audio
{

namespace
{

struct SessionState
{
	std::recursive_mutex mutex;
	AudioSession::InterruptionListener listener = nullptr;
	void* client = nullptr;
	AudioSession::Category category = AudioSession::CATEGORY_NONE;
	bool active = false;
};

SessionState& session()
{
	static SessionState s;
	return s;
}

} // namespace

void AudioSession::setInterruptionListener(InterruptionListener listener, void* clientData)
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	s.listener = listener;
	s.client = clientData;
}

void AudioSession::removeInterruptionListener(void* clientData)
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	if (s.client == clientData)
	{
		s.listener = nullptr;
		s.client = nullptr;
	}
}

void* AudioSession::interruptionClient()
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	return s.client;
}

void AudioSession::setCategory(Category category)
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	s.category = category;
}

AudioSession::Category AudioSession::category()
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	return s.category;
}

void AudioSession::setActive(bool active)
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	s.active = active;
}

bool AudioSession::isActive()
{
	SessionState& s = session();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	return s.active;
}

void AudioSession::simulateInterruption(InterruptionState state)
{
	// Interruptions arrive on the main thread, like the creation and destruction
	// of outputs, so the listener is called without the session lock (the output
	// it calls takes its own lock, and then this one to change activation).
	InterruptionListener listener;
	void* client;
	{
		SessionState& s = session();
		std::lock_guard<std::recursive_mutex> lock(s.mutex);
		listener = s.listener;
		client = s.client;
	}
	if (listener)
		listener(client, static_cast<unsigned long>(state));
}

} // audio
