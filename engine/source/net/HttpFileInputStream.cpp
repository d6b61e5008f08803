/*
 * An input stream over the body of one HTTP GET. The constructor downloads the whole body once,
 * under a cancel token. Reads, skips, seeks and available are then served from m_body, and
 * toString gives the URL.
 */
#include <net/HttpFileInputStream.h>
#include <net/HttpRequest.h>

namespace net
{

HttpFileInputStream::HttpFileInputStream(const std::string& url, const lang::CancelToken& cancel) :
	m_url(url)
{
	HttpRequest request;
	request.setCancelToken(cancel);
	// Anything thrown by get leaves the constructor, so no stream is built without a completed
	// response.
	HttpResponse response = request.get(url);
	// The client caps bodies well below INT_MAX.
	m_body.reset(response.body.data(), static_cast<int>(response.body.size()));
}

HttpFileInputStream::~HttpFileInputStream()
{
}

int HttpFileInputStream::read(void* buffer, int count)
{
	return m_body.read(buffer, count);
}

int HttpFileInputStream::skip(int count)
{
	return m_body.skip(count);
}

bool HttpFileInputStream::seek(int offset, SeekMode mode)
{
	return m_body.seek(offset, mode);
}

int HttpFileInputStream::available() const
{
	return m_body.available();
}

std::string HttpFileInputStream::toString() const
{
	return m_url;
}

} // net
