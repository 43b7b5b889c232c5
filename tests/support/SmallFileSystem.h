#pragma once

#include <QString>

// A file system of a few blocks (tmpfs) mounted on a folder while it lives, so that a test can
// fill a disk or make one read-only. Only the superuser may mount: a test checks `isMounted()`
// and skips with `reason()` otherwise.
class SmallFileSystem {
public:
    // `folder` is made if need be; `bytes` is rounded up to whole pages.
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();

    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_folder; }

    // Takes all free space but `leaving` bytes (rounded down to whole blocks) with a file of its
    // own, "filler"; `free()` gives the space back.
    bool fill(qint64 leaving = 0);
    void free();
    // Bytes still free for files.
    qint64 available() const;

    bool makeReadOnly();
    bool makeWritable();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};
