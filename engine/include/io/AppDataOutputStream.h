#ifndef IO_APPDATAOUTPUTSTREAM_H
#define IO_APPDATAOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

class AtomicFile;

/**
 * Saves a file named relative to the application-data (documents) root
 * through io::AtomicFile: the data goes to a temporary file of its own
 * beside the target, which replaces the target at commit().
 *
 * A stream destroyed without commit() still commits when it was not
 * abandoned (no write failed and no exception unwinds through its owner),
 * but then a failure can only be logged: code that must know whether the
 * save took place calls commit(), or uses io::AtomicFile.
 */
class AppDataOutputStream : public OutputStream
{
public:
	/** @exception IOException "Cannot save {0}: {1}" (the final path, the reason) when the temporary file cannot be made. */
	explicit AppDataOutputStream(const std::string& name);
	~AppDataOutputStream() override;

	/** Writes all count bytes or throws "Failed to write {1} bytes to {0}: {2}". */
	void write(const void* data, int count) override;

	/**
	 * Replaces the target with what was written.
	 * @exception IOException "Cannot save {0}: {1}"; the previous target is kept.
	 */
	void commit();

	/** The final path. */
	std::string toString() const override;

	/** The full path of a name of the documents root: one leading '/' dropped, joined and normalised. */
	static std::string resolve(const std::string& name);

private:
	lang::Ptr<AtomicFile> m_file;
	int m_uncaughtAtStart;
};

} // io

#endif
