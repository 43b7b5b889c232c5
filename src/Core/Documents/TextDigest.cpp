#include "Core/Documents/TextDigest.h"

#include "Text/TextStorage.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace TextDigest {

std::optional<quint64> of(std::span<const QStringView> pieces)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool hashed = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const QStringView piece : pieces)
        hashed = hashed && EVP_DigestUpdate(context.get(), piece.data(), size_t(piece.size()) * sizeof(QChar)) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!hashed || EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1)
        return std::nullopt;
    quint64 prefix = 0;
    std::memcpy(&prefix, digest, sizeof prefix);
    return prefix;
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
