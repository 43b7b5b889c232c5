#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <memory>
#include <span>
#include <vector>

class TextStorage;

// The UTF-8 bytes of a text to be backed up, encoded straight from where the text lies. Fresh
// memory costs a page fault for every 4 KB first written, which for a text of tens of megabytes
// is many times the encoding itself, so the bytes go to memory that the last backup used and
// gave back: one buffer is kept for the process, as large as the largest text encoded.
// Immutable once made, so that the main thread can make it and the writer read it.
class BackupText {
public:
    // The pieces one after the other, encoded as one UTF-8 encoding of them joined, also where
    // a surrogate pair is split between two pieces: valid text exactly as QString::toUtf8
    // encodes it, a lone surrogate as U+FFFD (where toUtf8 writes "?"). A long text is encoded
    // in `shares` on as many threads (by default one for each million units, up to four).
    static std::shared_ptr<const BackupText> encode(std::span<const QStringView> pieces, int shares = 0);
    // The whole text of `storage`, read in place.
    static std::shared_ptr<const BackupText> of(const TextStorage &storage);
    // Encodes the pieces as `encode` does into `out`, which has room for three bytes a unit,
    // and answers the end of what was written.
    static char *encodeInto(std::span<const QStringView> pieces, char *out);

    ~BackupText();
    BackupText(const BackupText &) = delete;
    BackupText &operator=(const BackupText &) = delete;

    // The bytes, in pieces to be read one after the other (a long text was encoded in shares).
    std::span<const QByteArrayView> bytes() const { return m_segments; }
    qsizetype size() const { return m_size; }
    // The length of the text in UTF-16 units.
    qsizetype utf16Length() const { return m_utf16Length; }

private:
    BackupText() = default;

    char *m_data = nullptr;
    std::size_t m_capacity = 0;
    std::vector<QByteArrayView> m_segments;
    qsizetype m_size = 0;
    qsizetype m_utf16Length = 0;
};
