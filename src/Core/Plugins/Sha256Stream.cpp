/*
 * Feeds bytes to one OpenSSL context that is made once and reused by each restart. m_ok carries
 * the outcome from call to call: restart() sets it, a failed add() clears it for good until the
 * next restart, and finish() gives a digest only while it holds.
 */
#include "Core/Plugins/Sha256Stream.h"

#include "Platform/CryptoLibrary.h"

#include <QByteArray>

#include <array>

Sha256Stream::Sha256Stream()
{
    if (const CryptoLibrary::Digests *crypto = CryptoLibrary::digests())
        m_context = crypto->newContext();
    restart();
}

Sha256Stream::~Sha256Stream()
{
    if (m_context)
        CryptoLibrary::digests()->freeContext(m_context);
}

void Sha256Stream::restart()
{
    const CryptoLibrary::Digests *crypto = CryptoLibrary::digests();
    // The context is tested first: without OpenSSL it is null, and so is `crypto`.
    m_ok = m_context && crypto->initialise(m_context, crypto->sha256(), nullptr) == 1;
}

void Sha256Stream::add(QByteArrayView bytes)
{
    m_ok = m_ok && CryptoLibrary::digests()->update(m_context, bytes.data(), size_t(bytes.size())) == 1;
}

std::optional<QString> Sha256Stream::finish()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    if (!m_ok || CryptoLibrary::digests()->finish(m_context, digest.data(), &size) != 1)
        return std::nullopt;
    // The context is used up, so later calls to add() or finish() do nothing until restart().
    m_ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), int(size)).toHex());
}
