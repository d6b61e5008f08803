#ifndef TALLY_AGENT_TALLYFILES_H
#define TALLY_AGENT_TALLYFILES_H

// The analytics library's file handling. Private to the library.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally
{
namespace agent
{
namespace files
{

/** Largest file the library reads. */
const long MAX_FILE_BYTES = 256L << 20;

/** Creates the folder and its missing parents (new ones 0700); true when it exists afterwards. */
bool makeFolders(const std::string& path);

bool exists(const std::string& path);

/**
 * Replaces the file at path with the bytes (mode 0600) through
 * io::AtomicFile; any failure keeps the old file, is logged and gives false.
 * The folder is created (0700) when missing.
 */
bool writeAtomically(const std::string& path, const std::string& bytes);

/**
 * The bytes of the file; none when it is missing. A file that cannot be
 * read or is larger than MAX_FILE_BYTES sets *failed (when given) and
 * gives none.
 */
std::optional<std::string> read(const std::string& path, bool* failed = nullptr);

/** Deletes the file; true when it is gone. */
bool remove(const std::string& path);

/** Deletes a folder and everything below it. */
void removeTree(const std::string& path);

/** Moves a damaged file aside (to path + ".damaged") with a log line naming the file and the fault. */
void setAside(const std::string& path, const std::string& fault);

/**
 * A record file: the magic "TLYR", then per record its length (32 bits,
 * big-endian), its bytes and their CRC-32 (32 bits, big-endian).
 */
std::string encodeRecords(const std::vector<std::string>& records);

/**
 * The records of a record file; false when it is damaged (wrong magic, a
 * length beyond the end, a wrong checksum, a cut record): then records
 * holds the intact ones before the damage and fault says what it was.
 */
bool decodeRecords(const std::string& bytes, std::vector<std::string>& records, std::string& fault);

/** A saved session: the identity of the session it was made from ("" when unknown) and its report record. */
typedef std::pair<std::string, std::string> SavedRecord;

/**
 * The saved-sessions file: a record file with the magic "TLYS" whose
 * records are each the identity's length (8 bits), the identity and the
 * report record. The identity travels in the same atomic write as the
 * record, so the file itself says which sessions it holds.
 */
std::string encodeSavedRecords(const std::vector<SavedRecord>& saved);

/**
 * The saved sessions of such a file, or of an older plain record file
 * ("TLYR", whose records carry no identity); false when it is damaged, as
 * decodeRecords.
 */
bool decodeSavedRecords(const std::string& bytes, std::vector<SavedRecord>& saved, std::string& fault);

} // files
} // agent
} // tally

#endif // TALLY_AGENT_TALLYFILES_H
