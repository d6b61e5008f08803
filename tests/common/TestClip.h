#ifndef TESTS_COMMON_TESTCLIP_H
#define TESTS_COMMON_TESTCLIP_H

// A short video clip for the video tests, made at test time with
// gst-launch-1.0 from videotestsrc and audiotestsrc: about half a second,
// 64 x 48 pixels at 30 frames a second, Theora and Vorbis in Ogg. Made once
// per build tree (several test programs may race: each writes its own
// temporary file and renames it).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testclip
{

/** The clip's path, or "" when it could not be made. */
inline const std::string& clip()
{
	static std::string path;
	if (!path.empty())
		return path;
	const std::string dir = std::string(FLINDOR_BINARY_DIR) + "/tests";
	mkdir(dir.c_str(), 0755);
	path = dir + "/video-test-clip.ogg";
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	const std::string tmp = path + "." + std::to_string(getpid());
	const std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=15 ! video/x-raw,width=64,height=48,framerate=30/1 "
								"! theoraenc ! queue ! oggmux name=mux ! filesink location='" +
		tmp + "' audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100 ! vorbisenc ! queue ! mux. > /dev/null 2>&1";
	if (std::system(command.c_str()) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0)
		path.clear();
	return path;
}

} // namespace testclip

#endif // TESTS_COMMON_TESTCLIP_H
