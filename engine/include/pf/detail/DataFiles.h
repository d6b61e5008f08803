#ifndef PF_DETAIL_DATAFILES_H
#define PF_DETAIL_DATAFILES_H

#include <cstddef>
#include <cstdint>
#include <string>

struct cJSON;

namespace pf
{
namespace detail
{

/** The path of a file of the documents root. */
std::string documentsFilePath(const std::string& name);

/** The path of a file of the bundle root. */
std::string bundleFilePath(const std::string& name);

/**
 * Reads the whole file when it exists: true with its text; false when there
 * is no file of that path.
 * @exception lang::Exception naming the file when it cannot be read or holds
 * more than maxSize bytes.
 */
bool readDataFile(const std::string& path, size_t maxSize, std::string* text);

/**
 * Reads at most maxSize bytes of the file when it exists: true with them
 * (*larger tells whether the file holds more); false when there is no file
 * of that path.
 * @exception lang::Exception naming the file when it cannot be read.
 */
bool readDataFilePart(const std::string& path, size_t maxSize, std::string* text, bool* larger);

/**
 * Copies the whole file, whatever its size, to a free name beside it and
 * leaves it in place; the copy is logged at ERROR with the tag. False when
 * it could not be copied.
 *
 * Every copy or move aside (copyAside, copyTextAside, moveAside) is named
 * path + ".bad-" and the UTC time (YYYYMMDDTHHMMSSZ), with "-2", "-3", ...
 * behind it while that name is taken: none ever replaces an earlier one,
 * which may hold the only record of something.
 */
bool copyAside(const std::string& path, const char* tag);

/**
 * Writes the text read from the file at path to a free name beside it, as
 * copyAside does for the whole file; logged at ERROR with the tag. False
 * when it could not be written (or the documents root takes no saves).
 */
bool copyTextAside(const std::string& path, const std::string& text, const char* tag);

/**
 * Replaces the file of the documents root with the text, atomically: the
 * old file stays unless the new one was completely written, flushed and
 * synced. Any failure (also one of the final sync or rename) is logged at
 * ERROR with the tag and gives false: true means the file holds the text.
 */
bool saveDocumentsFile(const std::string& name, const std::string& text, const char* tag);

/**
 * Moves a file that could not be used aside (to a free name beside it), so
 * that a later save does not destroy what it held. Logs the move at ERROR
 * with the tag; false when the file could not be moved.
 */
bool moveAside(const std::string& path, const char* tag);

/**
 * Strict reads of JSON members for the data files: each read names the
 * file and the member in its exception (lang::Exception) when the member
 * has another type or breaks its limits.
 */
class JSONFields
{
public:
	/** The file's name, for messages. */
	explicit JSONFields(const std::string& fileName);
	~JSONFields();

	/** Parses the whole text as one JSON object. */
	const cJSON* parseObject(const std::string& text);

	/** A text member of at most maxLength bytes, without control characters; def when absent (required: an error). */
	std::string text(const cJSON* object, const char* member, const std::string& where, size_t maxLength, bool required,
		const std::string& def = std::string()) const;

	/** A boolean member; def when absent. */
	bool boolean(const cJSON* object, const char* member, const std::string& where, bool def) const;

	/** An integral number member within [low, high]; def when absent (required: an error). */
	int64_t integer(const cJSON* object, const char* member, const std::string& where, int64_t low, int64_t high,
		bool required, int64_t def = 0) const;

	/** A number member within [low, high] (not NaN); def when absent. */
	double number(const cJSON* object, const char* member, const std::string& where, double low, double high,
		double def) const;

	/** An array member of at most maxCount elements; null when absent. */
	const cJSON* array(const cJSON* object, const char* member, const std::string& where, size_t maxCount) const;

	/** An object member; null when absent. */
	const cJSON* object(const cJSON* object, const char* member, const std::string& where) const;

	/** Throws the file's error "{file}: {where}{message}". */
	[[noreturn]] void fail(const std::string& where, const std::string& message) const;

	const std::string& fileName() const { return m_fileName; }

private:
	std::string m_fileName;
	cJSON* m_root;

	JSONFields(const JSONFields&) = delete;
	JSONFields& operator=(const JSONFields&) = delete;
};

} // detail
} // pf

#endif // PF_DETAIL_DATAFILES_H
