#include "Core/Documents/TextDigest.h"

#include "Text/TextStorage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace TextDigest {

namespace {

// One SHA-256 digest fed piece by piece; its first eight bytes are the digest kept.
class Hasher {
public:
    Hasher() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free) { restart(); }

    void restart() { m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1; }

    void add(QStringView piece)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), piece.data(), size_t(piece.size()) * sizeof(QChar)) == 1;
    }

    std::optional<quint64> finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &digestLength) != 1)
            return std::nullopt;
        quint64 prefix = 0;
        std::memcpy(&prefix, digest, sizeof prefix);
        return prefix;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
    bool m_ok = false;
};

// Feeds the pieces to one digest per block of `blockLength` units, handing each on as it ends.
bool forEachBlock(std::span<const QStringView> pieces, const std::function<bool(quint64 digest)> &take)
{
    Hasher hasher;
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

bool blocksMatch(const TextStorage &storage, const Blocks &blocks, TextRange range)
{
    const qsizetype length = storage.length();
    if (range.isEmpty())
        return true;
    if (!range.fitsIn(length) || qsizetype(blocks.size()) != (length + blockLength - 1) / blockLength)
        return false;
    const qsizetype first = range.location / blockLength;
    const qsizetype start = first * blockLength;
    const qsizetype end = std::min(length, (range.end() - 1) / blockLength * blockLength + blockLength);
    std::vector<QStringView> pieces;
    storage.enumerateChunks({start, end - start}, [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    size_t next = size_t(first);
    return forEachBlock(pieces, [&blocks, &next](quint64 digest) { return blocks[next++] == digest; });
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
