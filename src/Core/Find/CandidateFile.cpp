/*
 * Reads one regular file whole into a buffer and refuses everything else with a `Problem`. Kind
 * and size are checked on the open descriptor, so the file measured is the file read. Size is
 * checked again while reading, and the contents are sniffed once all is in. The overload that
 * returns the bytes passes a fresh buffer to the one that fills the caller's.
 */
#include "Core/Find/CandidateFile.h"

#include "Core/Find/CandidateWalk.h"
#include "Core/TextFiles/FileKind.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace CandidateFile {

std::expected<QByteArray, Problem> read(const QString &path)
{
    QByteArray bytes;
    if (const std::expected<void, Problem> read = CandidateFile::read(path, bytes); !read)
        return std::unexpected(read.error());
    return bytes;
}

// On failure `bytes` is not cleared: it may still hold the previous file or a part of this one, so
// it means something only after success.
std::expected<void, Problem> read(const QString &path, QByteArray &bytes)
{
    // Non-blocking, so that a pipe put in the file's place is refused rather than waited on.
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return std::unexpected(Problem::unreadable);
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return std::unexpected(Problem::unreadable);
    }
    if (status.st_size > CandidateWalk::sizeLimit) {
        ::close(file);
        return std::unexpected(Problem::tooLarge);
    }
    // One byte past the limit tells a file that grew since `fstat` from one that did not.
    bytes.resize(qsizetype(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        // With a measured size of 10 the buffer has 11 bytes: one read fills 10, the next returns
        // 0, and nothing grows. A full buffer means the file has outgrown its measure, so it
        // doubles, up to one byte past the limit.
        if (filled == bytes.size()) {
            if (bytes.size() > CandidateWalk::sizeLimit) {
                ::close(file);
                return std::unexpected(Problem::tooLarge);
            }
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, CandidateWalk::sizeLimit + 1));
        }
        const ssize_t got = ::read(file, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(file);
            return std::unexpected(Problem::unreadable);
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(file);
    bytes.resize(filled);
    if (FileKind::contents(QByteArrayView(bytes).first(std::min(filled, sniffLength))) == FileKind::binary)
        return std::unexpected(Problem::binary);
    return {};
}

bool isUtf16(QByteArrayView bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

} // namespace CandidateFile
