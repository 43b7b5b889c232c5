/*
 * Feeds a list of strings through one SHA-256 context taken from the system's crypto library and
 * returns the digest in hexadecimal, or an empty string if any step fails, so callers must not
 * take an empty result for a digest.
 */
#include "Core/Plugins/PluginFingerprint.h"

#include "Platform/CryptoLibrary.h"

#include <QtEndian>

#include <array>
#include <memory>

namespace PluginFingerprint {

QString of(const QStringList &strings)
{
    const CryptoLibrary::Digests *crypto = CryptoLibrary::digests();
    if (!crypto)
        return {};
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(crypto->newContext(), crypto->freeContext);
    if (!context || crypto->initialise(context.get(), crypto->sha256(), nullptr) != 1)
        return {};
    for (const QString &string : strings) {
        const QByteArray bytes = string.toUtf8();
        // The length keeps the borders between strings: ["ab", "c"] feeds 2 and 1, ["a", "bc"]
        // feeds 1 and 2, though their joined bytes are equal.
        std::array<unsigned char, 8> length {};
        qToLittleEndian<quint64>(quint64(bytes.size()), length.data());
        if (crypto->update(context.get(), length.data(), length.size()) != 1
            || crypto->update(context.get(), bytes.constData(), size_t(bytes.size())) != 1)
            return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    if (crypto->finish(context.get(), digest.data(), &size) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), int(size)).toHex());
}

} // namespace PluginFingerprint
