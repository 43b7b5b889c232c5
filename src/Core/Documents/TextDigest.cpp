#include "Core/Documents/TextDigest.h"

#include "Platform/CryptoLibrary.h"
#include "Platform/ParallelParts.h"
#include "Text/TextStorage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace TextDigest {

namespace {

// One SHA-256 digest fed piece by piece; its first eight bytes are the digest kept.
class Hasher {
public:
    explicit Hasher(const CryptoLibrary::Digests *openSsl)
        : m_openSsl(openSsl), m_context(openSsl ? openSsl->newContext() : nullptr)
    {
        restart();
    }

    ~Hasher()
    {
        if (m_context)
            m_openSsl->freeContext(m_context);
    }

    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void restart() { m_ok = m_context && m_openSsl->initialise(m_context, m_openSsl->sha256(), nullptr) == 1; }

    void add(QStringView piece)
    {
        m_ok = m_ok && m_openSsl->update(m_context, piece.data(), size_t(piece.size()) * sizeof(QChar)) == 1;
    }

    std::optional<quint64> finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (!m_ok || m_openSsl->finish(m_context, digest, &digestLength) != 1)
            return std::nullopt;
        quint64 prefix = 0;
        std::memcpy(&prefix, digest, sizeof prefix);
        return prefix;
    }

private:
    const CryptoLibrary::Digests *m_openSsl;
    EVP_MD_CTX *m_context;
    bool m_ok = false;
};

// Feeds the pieces to one digest per block of `blockLength` units, handing each on as it ends.
// An empty text has no blocks, and needs no library to say so.
bool forEachBlock(std::span<const QStringView> pieces, const std::function<bool(quint64 digest)> &take)
{
    if (std::all_of(pieces.begin(), pieces.end(), [](QStringView piece) { return piece.isEmpty(); }))
        return true;
    Hasher hasher(CryptoLibrary::digests());
    qsizetype filled = 0;
    for (QStringView piece : pieces) {
        while (!piece.isEmpty()) {
            const qsizetype part = std::min(piece.size(), blockLength - filled);
            hasher.add(piece.first(part));
            piece = piece.sliced(part);
            filled += part;
            if (filled < blockLength)
                continue;
            const std::optional<quint64> digest = hasher.finish();
            if (!digest || !take(*digest))
                return false;
            hasher.restart();
            filled = 0;
        }
    }
    if (filled == 0)
        return true;
    const std::optional<quint64> digest = hasher.finish();
    return digest && take(*digest);
}

} // namespace

std::optional<Blocks> blocksOf(std::span<const QStringView> pieces)
{
    Blocks blocks;
    const bool hashed = forEachBlock(pieces, [&blocks](quint64 digest) {
        blocks.push_back(digest);
        return true;
    });
    return hashed ? std::optional(std::move(blocks)) : std::nullopt;
}

std::optional<Blocks> blocksOf(QStringView text)
{
    // Parts of whole blocks, so that each part's digests are those of the whole text's blocks.
    const qsizetype blocks = (text.size() + blockLength - 1) / blockLength;
    const int parts = std::min<qsizetype>(ParallelParts::count(text.size() * qsizetype(sizeof(QChar))), std::max<qsizetype>(blocks, 1));
    auto made = std::vector<std::optional<Blocks>>(size_t(parts));
    ParallelParts::run(parts, [&](int part) {
        const qsizetype from = blocks * part / parts * blockLength;
        const qsizetype to = std::min(text.size(), blocks * (part + 1) / parts * blockLength);
        const QStringView piece = text.sliced(from, to - from);
        made[size_t(part)] = blocksOf(std::span<const QStringView>(&piece, 1));
    });
    Blocks all;
    all.reserve(size_t(blocks));
    for (const std::optional<Blocks> &part : made) {
        if (!part)
            return std::nullopt;
        all.insert(all.end(), part->begin(), part->end());
    }
    return all;
}

namespace {

// Whether the blocks `first` to `last` (exclusive) of the storage's text have the digests kept
// for them.
bool blockRunMatches(const TextStorage &storage, const Blocks &blocks, qsizetype first, qsizetype last)
{
    const qsizetype start = first * blockLength;
    const qsizetype end = std::min(storage.length(), last * blockLength);
    std::vector<QStringView> pieces;
    storage.enumerateChunks({start, end - start}, [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    size_t next = size_t(first);
    return forEachBlock(pieces, [&blocks, &next](quint64 digest) { return blocks[next++] == digest; });
}

} // namespace

bool blocksMatch(const TextStorage &storage, const Blocks &blocks, TextRange range)
{
    const qsizetype length = storage.length();
    if (range.isEmpty())
        return true;
    if (!range.fitsIn(length) || qsizetype(blocks.size()) != (length + blockLength - 1) / blockLength)
        return false;
    // After a Replace All or its undo the range is the whole text: its blocks are hashed side
    // by side, as when they were made, so that the check after an edit stays within a frame.
    const qsizetype first = range.location / blockLength;
    const qsizetype last = (range.end() - 1) / blockLength + 1;
    const qsizetype count = last - first;
    const int parts = std::min<qsizetype>(ParallelParts::count(count * blockLength * qsizetype(sizeof(QChar))), count);
    auto matched = std::vector<char>(size_t(parts), 0);
    ParallelParts::run(parts, [&](int part) {
        matched[size_t(part)] = blockRunMatches(storage, blocks, first + count * part / parts, first + count * (part + 1) / parts);
    });
    return std::all_of(matched.begin(), matched.end(), [](char ok) { return ok != 0; });
}

std::vector<QStringView> piecesOf(const TextStorage &storage)
{
    std::vector<QStringView> pieces;
    storage.enumerateChunks({0, storage.length()}, [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    return pieces;
}

} // namespace TextDigest
