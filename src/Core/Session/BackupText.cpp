#include "Core/Session/BackupText.h"

#include "Text/TextStorage.h"

#include <QStringEncoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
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

// Room for `needed` bytes: the spare buffer when it is large enough, else new memory. A spare
// too small is freed, since the larger buffer will take its place.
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
        ::operator delete(data);
    return {static_cast<char *>(::operator new(needed)), needed};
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
        ::operator delete(data);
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

// One share of a text encoded side by side with the others: units [from, to) of the whole.
struct Share {
    qsizetype from = 0;
    qsizetype to = 0;
    std::vector<QStringView> pieces;
    std::size_t size = 0;
};

// The units split into `count` shares of about the same length, never between the two halves
// of a surrogate pair, so that each share encodes as it would within the whole.
std::vector<Share> split(std::span<const QStringView> pieces, qsizetype units, int count)
{
    std::vector<qsizetype> starts;
    starts.reserve(pieces.size());
    qsizetype start = 0;
    for (QStringView piece : pieces) {
        starts.push_back(start);
        start += piece.size();
    }
    const auto unitAt = [&](qsizetype at) {
        const auto after = std::upper_bound(starts.cbegin(), starts.cend(), at);
        auto index = std::size_t(after - starts.cbegin()) - 1;
        // Empty pieces share their start with the next one.
        while (at - starts[index] >= pieces[index].size())
            ++index;
        return pieces[index].at(at - starts[index]);
    };
    std::vector<Share> shares(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Share &share = shares[std::size_t(k)];
        share.from = k == 0 ? 0 : shares[std::size_t(k - 1)].to;
        qsizetype cut = std::max(share.from, units * (k + 1) / count);
        if (cut > 0 && cut < units && unitAt(cut - 1).isHighSurrogate() && unitAt(cut).isLowSurrogate())
            ++cut;
        share.to = cut;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const qsizetype begin = std::max(share.from, starts[p]);
            const qsizetype end = std::min(share.to, starts[p] + pieces[p].size());
            if (begin < end)
                share.pieces.push_back(pieces[p].sliced(begin - starts[p], end - begin));
        }
    }
    return shares;
}

// A long text is encoded in shares on several threads, each into its own stretch of the
// buffer (room for three bytes a unit, of which only what is written is faulted in), and the
// bytes are the stretches one after the other: the main thread waits on the encoding, which
// alone takes about 2 ms a megabyte here.
constexpr qsizetype unitsPerShare = qsizetype(1) << 20;
// Beyond four, the threads fault in fresh memory in each other's way: eight took longer than
// four and twice the processor time of one.
constexpr int mostShares = 4;

std::vector<QByteArrayView> encodeInShares(std::span<const QStringView> pieces, qsizetype units, int count, char *data)
{
    std::vector<Share> shares = split(pieces, units, count);
    QtConcurrent::blockingMap(shares, [data](Share &share) {
        char *start = data + std::size_t(share.from) * 3;
        share.size = std::size_t(encodePieces(share.pieces, start) - start);
    });
    std::vector<QByteArrayView> segments;
    for (const Share &share : shares) {
        if (share.size > 0)
            segments.emplace_back(data + std::size_t(share.from) * 3, qsizetype(share.size));
    }
    return segments;
}

} // namespace

std::shared_ptr<const BackupText> BackupText::encode(std::span<const QStringView> pieces, int shares)
{
    qsizetype units = 0;
    for (QStringView piece : pieces)
        units += piece.size();
    if (shares <= 0)
        shares = int(std::clamp<qsizetype>(units / unitsPerShare, 1, std::min(mostShares, QThread::idealThreadCount())));
    // At most three bytes for each UTF-16 unit; only what is written is faulted in.
    const auto needed = std::max<std::size_t>(std::size_t(units) * 3, 1);
    std::shared_ptr<BackupText> text(new BackupText);
    std::tie(text->m_data, text->m_capacity) = takeBuffer(needed);
    if (shares > 1) {
        text->m_segments = encodeInShares(pieces, units, shares, text->m_data);
    } else if (units > 0) {
        const char *end = encodePieces(pieces, text->m_data);
        text->m_segments.emplace_back(text->m_data, end - text->m_data);
    }
    for (QByteArrayView segment : text->m_segments)
        text->m_size += segment.size();
    text->m_utf16Length = units;
    return text;
}

char *BackupText::encodeInto(std::span<const QStringView> pieces, char *out)
{
    return encodePieces(pieces, out);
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
