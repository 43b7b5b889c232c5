/*
 * Keeps secrets in buffers of their own and overwrites them before the memory is freed.
 * Destruction and assignment both reach `wipeBytes` through `wipe`. A copy is a second buffer with
 * its own wiping, while a move hands the buffer over and leaves the source empty.
 */
#include "Platform/SecretBytes.h"

#include "Platform/CryptoLibrary.h"

#include <cstring>

#include <string.h>

void wipeBytes(void *bytes, size_t size)
{
    if (!bytes || size == 0)
        return;
    // A plain memset just before a free may be optimised away; explicit_bzero is not.
    if (const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers())
        crypto->cleanse(bytes, size);
    else
        ::explicit_bzero(bytes, size);
}

void wipeBytes(QByteArray &bytes)
{
    // Never through a shared copy: detaching would copy the secret first.
    if (!bytes.isDetached()) {
        // Only this reference is dropped; the bytes stay as they are for the other holders.
        bytes.clear();
        return;
    }
    wipeBytes(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

SecretBytes::SecretBytes(qsizetype size) : m_bytes(size > 0 ? new unsigned char[size_t(size)]() : nullptr), m_size(size > 0 ? size : 0) {}

SecretBytes::SecretBytes(QByteArrayView bytes) : SecretBytes(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_bytes.get(), bytes.data(), size_t(m_size));
}

SecretBytes::~SecretBytes()
{
    wipe();
}

SecretBytes::SecretBytes(const SecretBytes &other) : SecretBytes(other.view()) {}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    // The copy is complete before the old bytes are wiped, so a failed allocation leaves this
    // object unchanged.
    if (this != &other)
        *this = SecretBytes(other);
    return *this;
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_bytes(std::move(other.m_bytes)), m_size(other.m_size)
{
    other.m_size = 0;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        // Moving into `m_bytes` would free the old buffer with its contents still in it, so it is
        // wiped first.
        wipe();
        m_bytes = std::move(other.m_bytes);
        m_size = other.m_size;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes SecretBytes::utf8(const QString &text)
{
    QByteArray encoded = text.toUtf8();
    SecretBytes secret(encoded);
    // The encoded text is a second copy of the secret; `text` itself is left untouched.
    wipeBytes(encoded);
    return secret;
}

void SecretBytes::wipe()
{
    wipeBytes(m_bytes.get(), size_t(m_size));
    m_bytes.reset();
    m_size = 0;
}

bool operator==(const SecretBytes &left, const SecretBytes &right)
{
    if (left.m_size != right.m_size)
        return false;
    if (left.m_size == 0)
        return true;
    if (const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers())
        return crypto->constantTimeCompare(left.data(), right.data(), size_t(left.m_size)) == 0;
    // Differing bits accumulate with no early exit, so the time taken does not tell where the
    // first difference lies: 0x41 against 0x43 sets 0x02, which stays set.
    unsigned char difference = 0;
    for (qsizetype index = 0; index < left.m_size; ++index)
        difference |= left.m_bytes[size_t(index)] ^ right.m_bytes[size_t(index)];
    return difference == 0;
}
