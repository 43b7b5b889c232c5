#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// Lowers the largest file the process may write (RLIMIT_FSIZE) while it lives: a write past it
// fails with EFBIG, as one to a full disk fails, wherever the test runs. The test main ignores
// SIGXFSZ, as the program does, so the limit fails writes rather than ending the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    struct rlimit m_saved {};
    bool m_set = false;
};
