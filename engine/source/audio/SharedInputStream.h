#ifndef AUDIO_SHAREDINPUTSTREAM_H
#define AUDIO_SHAREDINPUTSTREAM_H

#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <mutex>
#include <string>

namespace audio
{

/**
 * A seekable stream of known length read by several readers at once (the
 * decoders of one clip's playing instances), each through a view of its own.
 * A view keeps its own position and moves the stream there for every read,
 * under the shared lock, so the readers need not know of each other and may
 * read on different threads.
 */
class SharedInputStream : public lang::Object
{
public:
	/** Shares stream from its start; null when it cannot seek there or its length is unknown. */
	static lang::Ptr<SharedInputStream> share(const lang::Ptr<io::InputStream>& stream);

	/** A new reading position at the start of the stream. */
	lang::Ptr<io::InputStream> newView();

	int length() const { return m_length; }

private:
	class View;

	lang::Ptr<io::InputStream> m_stream;
	std::mutex m_mutex;
	int m_length;

	SharedInputStream(const lang::Ptr<io::InputStream>& stream, int length);
};

} // audio

#endif // AUDIO_SHAREDINPUTSTREAM_H
