#pragma once

// A full disk, as a write sees it: while one of these lives, every write that would make a
// file grow fails with EFBIG (the file size limit is 0, and its signal is ignored).

#include <csignal>
#include <sys/resource.h>

class NoFileGrowth {
public:
    NoFileGrowth()
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit none{0, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    NoFileGrowth(const NoFileGrowth &) = delete;
    NoFileGrowth &operator=(const NoFileGrowth &) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};
