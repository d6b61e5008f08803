/*
 * Sets and reads a shared cancel flag; release on set and acquire on read make writes done before
 * cancel visible to a thread that sees it.
 */
#include <lang/CancelToken.h>

namespace lang
{

CancelToken::CancelToken() :
	m_flag(new Flag)
{}

void CancelToken::cancel() noexcept
{
	m_flag->set.store(true, std::memory_order_release);
}

bool CancelToken::cancelled() const noexcept
{
	return m_flag->set.load(std::memory_order_acquire);
}

} // lang
