#pragma once

#include <QString>

#include <memory>

// The unnamed file (O_TMPFILE) a background backup wrote in the backup folder; closed when the
// last holder lets it go. A crash leaves nothing of it behind.
class CapturedFile {
public:
    // A new unnamed file in `folder`, readable by the owner alone; none when the folder's file
    // system has no unnamed files.
    static std::shared_ptr<CapturedFile> create(const QString &folder);

    explicit CapturedFile(int descriptor) : m_descriptor(descriptor) {}
    ~CapturedFile();
    CapturedFile(const CapturedFile &) = delete;
    CapturedFile &operator=(const CapturedFile &) = delete;

    int descriptor() const { return m_descriptor; }
    // Syncs the file and gives it the name `path`, replacing the file that had it; the folder is
    // synced after. The cause of a failure, empty on success.
    QString placeAt(const QString &path) const;

private:
    int m_descriptor;
};
