#ifndef NET_HTTPFILEINPUTSTREAM_H
#define NET_HTTPFILEINPUTSTREAM_H

#include <io/ByteArrayInputStream.h>
#include <io/InputStream.h>
#include <lang/CancelToken.h>
#include <string>

namespace net
{

/**
 * The body of an HTTP GET as an input stream. The constructor fetches the
 * address (blocking); an error status is not a failure, its body is read
 * like any other. toString() is the address.
 */
class HttpFileInputStream : public io::InputStream
{
public:
	/**
	 * Fetches url; cancelling the token (a lang::Job's) aborts the transfer.
	 * Throws net::HttpRequestException when no response arrived or the transfer was cancelled.
	 */
	explicit HttpFileInputStream(const std::string& url, const lang::CancelToken& cancel = lang::CancelToken());
	~HttpFileInputStream() override;

	int read(void* buffer, int count) override;
	int skip(int count) override;
	bool seek(int offset, SeekMode mode) override;
	int available() const override;
	std::string toString() const override;

private:
	io::ByteArrayInputStream m_body;
	std::string m_url;
};

} // net

#endif
