#include "Core/Session/BackupText.h"

#include "Platform/HugePages.h"
#include "Text/TextStorage.h"

#include <QStringEncoder>

#include <mutex>
#include <utility>
#include <vector>

namespace {

// The buffer the last encoded text gave back, already faulted in.
struct SpareBuffer {
    std::mutex lock;
    char *data = nullptr;
    std::size_t capacity = 0;
};

SpareBuffer &spare()
{
    static SpareBuffer buffer;
    return buffer;
}

// Room for `needed` bytes: the spare buffer when it is large enough, else new memory (huge
// pages for a large text: one fault per 2 MB). A spare too small is freed, since the larger
// buffer will take its place.
std::pair<char *, std::size_t> takeBuffer(std::size_t needed)
{
    SpareBuffer &kept = spare();
    std::unique_lock guard(kept.lock);
    char *data = std::exchange(kept.data, nullptr);
    const std::size_t capacity = std::exchange(kept.capacity, 0);
    guard.unlock();
    if (data && capacity >= needed)
        return {data, capacity};
    if (data)
        HugePages::release(data, capacity);
    return {static_cast<char *>(HugePages::allocate(needed)), needed};
}

// Keeps the larger of the returned buffer and the one already kept.
void giveBack(char *data, std::size_t capacity)
{
    SpareBuffer &kept = spare();
    std::unique_lock guard(kept.lock);
    if (kept.capacity < capacity) {
        std::swap(kept.data, data);
        std::swap(kept.capacity, capacity);
    }
    guard.unlock();
    if (data)
        HugePages::release(data, capacity);
}

// A high surrogate that ends one piece and the low one that starts the next are one character:
// each piece alone would encode them as two replacement characters.
char *encodePieces(std::span<const QStringView> pieces, char *out)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char16_t carried = 0;
    for (QStringView piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (carried != 0) {
            const bool joins = piece.front().isLowSurrogate();
            const char16_t pair[2] = {carried, joins ? piece.front().unicode() : u'\0'};
            out = encoder.appendToBuffer(out, QStringView(pair, joins ? 2 : 1));
            if (joins)
                piece = piece.sliced(1);
            carried = 0;
        }
        if (!piece.isEmpty() && piece.back().isHighSurrogate()) {
            carried = piece.back().unicode();
            piece.chop(1);
        }
        out = encoder.appendToBuffer(out, piece);
    }
    if (carried != 0)
        out = encoder.appendToBuffer(out, QStringView(&carried, 1));
    return out;
}

} // namespace

std::shared_ptr<const BackupText> BackupText::encode(std::span<const QStringView> pieces)
{
    qsizetype units = 0;
    for (QStringView piece : pieces)
        units += piece.size();
    // At most three bytes for each UTF-16 unit; only what is written is faulted in.
    const auto needed = std::max<std::size_t>(std::size_t(units) * 3, 1);
    std::shared_ptr<BackupText> text(new BackupText);
    std::tie(text->m_data, text->m_capacity) = takeBuffer(needed);
    text->m_size = encodePieces(pieces, text->m_data) - text->m_data;
    text->m_utf16Length = units;
    return text;
}

std::shared_ptr<const BackupText> BackupText::of(const TextStorage &storage)
{
    std::vector<QStringView> pieces;
    storage.enumerateChunks(TextRange{0, storage.length()}, [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    return encode(pieces);
}

BackupText::~BackupText()
{
    if (m_data)
        giveBack(m_data, m_capacity);
}
