#ifndef TESSEL_FILESIZELIMIT_H
#define TESSEL_FILESIZELIMIT_H

#include <csignal>
#include <sys/resource.h>

// Makes every write beyond the given size fail with EFBIG for its lifetime,
// also for child processes; unlike permission bits this binds root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_Old;
    void (*m_OldHandler)(int);
};

#endif
