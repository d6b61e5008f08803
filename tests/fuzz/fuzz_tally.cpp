// libFuzzer target: the analytics library's readers of its own files. The
// first byte picks the reader (modulo 4), the rest is the file:
//   0  a session archive (TallySession::unarchive, the current-session file),
//      whose session then builds its report record and archives again: that
//      archive must read back and archive to the same text;
//   1  a record file (the saved sessions, every cache entry): records that
//      decode entirely must encode to the same bytes;
//   2  the image cache's index, as a cache entry on disk (TallyImageCache):
//      its entries must name files of the cache folder, and its archive
//      must give the same ids when read again;
//   3  a saved server response (TallyHTTPResponse::readFromURL).
// A crash, a leak, a hang, undefined behaviour or a broken round trip is a
// finding. Seeds: seeds/make_tally_seeds.py.

#include "FuzzSupport.h"

#include <tally/agent/TallyFileCache.h>
#include <tally/agent/TallyHTTPResponse.h>
#include <tally/agent/TallySession.h>
#include <tally/agent/TallyUtil.h>

#include "tally/agent/TallyFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace tally::agent;

void fail(const char* what, const std::string& text, const std::string& other)
{
	std::fprintf(stderr, "fuzz_tally: %s\n--- first ---\n%s\n--- second ---\n%s\n", what, text.c_str(), other.c_str());
	std::abort();
}

const lang::Ptr<TallyFileCache>& cache()
{
	static const lang::Ptr<TallyFileCache> made = [] {
		TallyUtil::setDataFolder(fuzz::scratchFolder());
		lang::Ptr<TallyFileCache> c = new TallyFileCache("KEY", "95");
		files::makeFolders(c->folder());
		return c;
	}();
	return made;
}

void session(const std::string& text)
{
	bool newer = false;
	lang::Ptr<TallySession> s = TallySession::unarchive(text, &newer);
	if (!s)
		return;
	s->data();
	const std::string archived = s->archive();
	lang::Ptr<TallySession> back = TallySession::unarchive(archived, &newer);
	if (!back)
		fail("an archived session does not read back", archived, text);
	const std::string again = back->archive();
	if (again != archived)
		fail("a session archive changed on its way back", archived, again);
}

void records(const std::string& bytes)
{
	std::vector<std::string> decoded;
	std::string fault;
	if (files::decodeRecords(bytes, decoded, fault) && files::encodeRecords(decoded) != bytes)
		fail("records decoded entirely encode to other bytes", bytes, files::encodeRecords(decoded));
}

void imageCache(const std::string& index)
{
	const std::string path = cache()->filePath("imageCache", false);
	const std::string file = files::encodeRecords({index});
	fuzz::writeFile(path, file.data(), file.size());
	lang::Ptr<TallyImageCache> images = new TallyImageCache(cache());
	if (!images->storedIds().empty())
		images->get(images->storedIds().front()); // its file is missing: the entry goes
	const std::vector<int64_t> ids = images->storedIds();
	const std::string archived = images->archive();
	// the entries name files of the cache folder, never a path
	if (archived.find('/') != std::string::npos)
		fail("an image entry names a path", archived, index);
	const std::string again = files::encodeRecords({archived});
	fuzz::writeFile(path, again.data(), again.size());
	lang::Ptr<TallyImageCache> back = new TallyImageCache(cache());
	if (back->storedIds() != ids)
		fail("the image cache's archive gives other ids", archived, back->archive());
}

void response(const std::string& bytes)
{
	const std::string path = fuzz::scratchFolder() + "/tallyResponse";
	fuzz::writeFile(path, bytes.data(), bytes.size());
	if (const auto r = TallyHTTPResponse::readFromURL("file://" + path))
		r->description();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	cache();
	const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
	switch (data[0] % 4)
	{
	case 0: session(rest); break;
	case 1: records(rest); break;
	case 2: imageCache(rest); break;
	default: response(rest); break;
	}
	return 0;
}
