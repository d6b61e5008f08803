#ifndef LANG_CANCELTOKEN_H
#define LANG_CANCELTOKEN_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <atomic>

namespace lang
{

/**
 * A cancellation flag shared between the owner of some work and the thread
 * doing it. Copies share one flag; a new token is not cancelled. Cancelling
 * cannot be undone. Every member is safe to call from any thread.
 *
 * Work that runs long checks cancelled() now and then and gives up when it
 * is set; blocking calls that take a token (net::HttpRequest) do so on their own.
 */
class CancelToken
{
public:
	CancelToken();

	/** Sets the flag of this token and of its copies. */
	void cancel() noexcept;

	/** True once cancel() was called on this token or a copy. */
	bool cancelled() const noexcept;

private:
	class Flag : public Object
	{
	public:
		std::atomic<bool> set{false};
	};

	Ptr<Flag> m_flag;
};

} // lang

#endif // LANG_CANCELTOKEN_H
