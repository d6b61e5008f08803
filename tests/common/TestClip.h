#ifndef TESTS_COMMON_TESTCLIP_H
#define TESTS_COMMON_TESTCLIP_H

// Short video clips for the video tests, made at test time with
// gst-launch-1.0 from videotestsrc and audiotestsrc: about half a second at
// 30 frames a second, or four seconds at 10, 64 x 48 pixels, Theora and
// Vorbis in Ogg. Made once per build tree (several test programs may race:
// each writes its own temporary file and renames it).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testclip
{

/** Makes the clip once (frames at fps, 64 x 48, sound as long); its path, or "" when it could not be made. */
inline std::string makeClip(const std::string& name, int frames, int fps)
{
	const std::string dir = std::string(FLINDOR_BINARY_DIR) + "/tests";
	mkdir(dir.c_str(), 0755);
	const std::string path = dir + "/" + name;
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	const std::string tmp = path + "." + std::to_string(getpid());
	// audiotestsrc gives 1024 samples a buffer.
	const int audioBuffers = frames * 44100 / fps / 1024 + 1;
	const std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(frames) +
		" ! video/x-raw,width=64,height=48,framerate=" + std::to_string(fps) +
		"/1 ! theoraenc ! queue ! oggmux name=mux ! filesink location='" + tmp + "' audiotestsrc num-buffers=" +
		std::to_string(audioBuffers) + " ! audio/x-raw,rate=44100 ! vorbisenc ! queue ! mux. > /dev/null 2>&1";
	if (std::system(command.c_str()) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0)
		return std::string();
	return path;
}

/** The clip's path, or "" when it could not be made. */
inline const std::string& clip()
{
	static const std::string path = makeClip("video-test-clip.ogg", 15, 30);
	return path;
}

/** A clip of four seconds at 10 frames a second, long enough to be paused and moved in. */
inline const std::string& longClip()
{
	static const std::string path = makeClip("video-test-long-clip.ogg", 40, 10);
	return path;
}

} // namespace testclip

#endif // TESTS_COMMON_TESTCLIP_H
