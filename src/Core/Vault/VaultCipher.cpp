/*
 * Derives keys, draws random bytes, and seals and opens boxes through the function table that
 * `CryptoLibrary::ciphers()` returns; without a table each of these returns an error. `seal` and
 * `open` share `started`, which checks the sizes of key and nonce and feeds the associated data
 * before any text is processed. A box carries its own nonce and tag, so `open` needs only the key
 * and the same associated data.
 */
#include "Core/Vault/VaultCipher.h"

#include "Platform/CryptoLibrary.h"

#include <limits>
#include <memory>

namespace VaultCipher {

namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)>;

// `seal` and `open` answer every failure with this one error, so a caller cannot tell a wrong key
// from an altered box.
std::unexpected<VaultError> cipherFailure()
{
    return std::unexpected(VaultError::of(VaultError::Code::cipher));
}

// The library takes lengths as `int`; a larger `qsizetype` would be cut short by the casts, so
// sizes pass through here first.
bool fitsInt(qsizetype size)
{
    return size >= 0 && size <= std::numeric_limits<int>::max();
}

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// A cipher context set up for AES-256-GCM with `key` and a 12-byte `nonce`, its associated
// data given; none when any step fails.
std::optional<Context> started(const CryptoLibrary::Ciphers &crypto, bool encrypting, const SecretBytes &key,
                               QByteArrayView nonce, QByteArrayView aad)
{
    // Owning the context from the start frees it on every return, including a setup that fails
    // half way.
    Context context(crypto.newContext(), crypto.freeContext);
    // `init` receives bare pointers and reads as many bytes as the cipher and nonce length call
    // for, so wrong sizes must be refused here.
    if (!context || key.size() != keySize || nonce.size() != nonceSize || !fitsInt(aad.size()))
        return std::nullopt;
    const auto init = encrypting ? crypto.encryptInit : crypto.decryptInit;
    const auto update = encrypting ? crypto.encryptUpdate : crypto.decryptUpdate;
    // With a null output, `update` takes associated data only. The count it reports is not
    // ciphertext and must not move any output offset.
    int ignored = 0;
    // The length is set before the key and nonce, which the second call then takes.
    if (init(context.get(), crypto.aes256Gcm(), nullptr, nullptr, nullptr) != 1
        || crypto.control(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || init(context.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1
        || (!aad.isEmpty() && update(context.get(), nullptr, &ignored, bytesOf(aad), int(aad.size())) != 1))
        return std::nullopt;
    return context;
}

} // namespace

qsizetype joinedSize(std::span<const QByteArrayView> pieces)
{
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    return size;
}

std::expected<SecretBytes, VaultError> derive(const SecretBytes &password, QByteArrayView salt, int rounds, qsizetype length)
{
    const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers();
    // These checks come before the key is allocated and make the `int` casts below exact.
    if (!crypto || rounds < 1 || !fitsInt(password.size()) || !fitsInt(salt.size()) || length < 1 || !fitsInt(length))
        return std::unexpected(VaultError::of(VaultError::Code::invalid));
    SecretBytes key(length);
    if (crypto->pbkdf2HmacSha256(reinterpret_cast<const char *>(password.data()), int(password.size()), bytesOf(salt),
                                 int(salt.size()), rounds, crypto->sha256(), int(length), key.data())
        != 1)
        return std::unexpected(VaultError::of(VaultError::Code::invalid));
    return key;
}

std::expected<SecretBytes, VaultError> random(qsizetype count)
{
    const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers();
    if (!crypto || !fitsInt(count))
        return std::unexpected(VaultError::of(VaultError::Code::random));
    SecretBytes bytes(count);
    // A count of 0 gives an empty result without asking the library; a negative one has already
    // been refused by `fitsInt`.
    if (count > 0 && crypto->randomBytes(bytes.data(), int(count)) != 1)
        return std::unexpected(VaultError::of(VaultError::Code::random));
    return bytes;
}

std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                                           QByteArrayView aad)
{
    return seal(key, nonce, std::span<const QByteArrayView>(&plaintext, 1), aad);
}

std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView nonce,
                                           std::span<const QByteArrayView> pieces, QByteArrayView aad)
{
    const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers();
    const qsizetype size = joinedSize(pieces);
    // Checking the total also covers the cast of each piece's size, as no piece is larger than the
    // sum. The largest plaintext is 2147483647 - 28 = 2147483619 bytes.
    if (!crypto || !fitsInt(size + boxOverhead))
        return cipherFailure();
    std::optional<Context> context = started(*crypto, true, key, nonce, aad);
    if (!context)
        return cipherFailure();
    // For 100 bytes of plaintext the box has 12 + 100 + 16 = 128: ciphertext from offset 12, tag
    // from offset 112. It may start uninitialised because a box is returned only after all three
    // parts are written.
    QByteArray box(nonceSize + size + tagSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    // This copies as many bytes as `nonce` has, so it relies on `started` having refused any
    // length but 12.
    std::copy(nonce.begin(), nonce.end(), box.begin());
    qsizetype sealed = 0;
    // Successive updates continue one encryption, so the split does not change the result: pieces
    // of 60 and 40 bytes land at offsets 12 and 72. An empty piece is skipped and adds 0.
    for (const QByteArrayView piece : pieces) {
        int written = 0;
        if (!piece.isEmpty()
            && crypto->encryptUpdate(context->get(), out + nonceSize + sealed, &written, bytesOf(piece), int(piece.size())) != 1)
            return cipherFailure();
        sealed += written;
    }
    int finished = 0;
    // The tag exists only once the final step has run, so it is fetched last. GCM does not pad, so
    // the ciphertext must be exactly as long as the plaintext.
    if (crypto->encryptFinal(context->get(), out + nonceSize + sealed, &finished) != 1 || sealed + finished != size
        || crypto->control(context->get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out + nonceSize + size) != 1)
        return cipherFailure();
    return box;
}

std::expected<SecretBytes, VaultError> open(const SecretBytes &key, QByteArrayView box, QByteArrayView aad)
{
    const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers();
    // At least 28 bytes are needed for the slices below to stay in range. A box of exactly 28 is
    // valid and holds an empty plaintext.
    if (!crypto || box.size() < boxOverhead || !fitsInt(box.size()))
        return cipherFailure();
    const QByteArrayView nonce = box.first(nonceSize);
    const QByteArrayView ciphertext = box.sliced(nonceSize, box.size() - boxOverhead);
    // `control` takes a pointer to writable memory, so the tag is copied out of the read-only
    // view.
    QByteArray tag = box.last(tagSize).toByteArray();
    std::optional<Context> context = started(*crypto, false, key, nonce, aad);
    if (!context)
        return cipherFailure();
    SecretBytes plaintext(ciphertext.size());
    int written = 0;
    int finished = 0;
    // The expected tag must be in the context before the final step, which compares it with the
    // computed one.
    if ((!ciphertext.isEmpty()
         && crypto->decryptUpdate(context->get(), plaintext.data(), &written, bytesOf(ciphertext), int(ciphertext.size()))
                != 1)
        || crypto->control(context->get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) != 1)
        return cipherFailure();
    // Only a final step that answers 1 has checked the tag; the plaintext is dropped otherwise.
    if (crypto->decryptFinal(context->get(), plaintext.data() + written, &finished) != 1
        || written + finished != ciphertext.size())
        return cipherFailure();
    return plaintext;
}

} // namespace VaultCipher
