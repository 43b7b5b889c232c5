/*
 * Lowers only the soft limit and keeps the hard one, so the destructor can restore the saved pair
 * unprivileged.
 */
#include "support/FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    struct rlimit lowered = m_saved;
    lowered.rlim_cur = rlim_t(bytes);
    m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set)
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
}
