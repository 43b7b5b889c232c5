/*
 * Loads OpenSSL's libcrypto at run time and hands out tables of its functions for digests, ciphers
 * and signatures. Each accessor fills its table on the first call, from one shared handle, and
 * keeps the outcome, success or failure, until the program ends. A table is given out only when
 * every function in it was found; otherwise the caller gets null. Function-local statics make
 * concurrent first calls wait for a single load, so the digests can be fetched on a pool thread
 * while others ask for them.
 */
#include "Platform/CryptoLibrary.h"

#include "Platform/LogCategories.h"

#include <QThreadPool>
#include <QtGlobal>

#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <atomic>
#include <optional>

namespace CryptoLibrary {

namespace {

// The library version the headers were built against names its file.
constexpr const char *libraryName = "libcrypto.so." QT_STRINGIFY(OPENSSL_SHLIB_VERSION);

// The table field's type decides the cast, so it must match the library's own signature; dlsym
// knows only the name.
template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library, loaded once; it stays loaded for the life of the program, as a linked one would.
void *library()
{
    // A null handle is kept too, so a failed load is tried and logged once.
    static void *const loaded = [] {
        // RTLD_NOW binds the library's function references here, so an unresolved one fails this
        // call and not a later use; RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        void *handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qCWarning(lcCrypto, "%s could not be loaded: %s", libraryName, dlerror());
        return handle;
    }();
    return loaded;
}

std::optional<Digests> loadDigests()
{
    void *handle = library();
    if (!handle)
        return std::nullopt;
    Digests digests {};
    // The chain stops at the first missing name, and the partly filled table is dropped.
    if (resolve(handle, "EVP_MD_CTX_new", digests.newContext) && resolve(handle, "EVP_MD_CTX_free", digests.freeContext)
        && resolve(handle, "EVP_sha256", digests.sha256) && resolve(handle, "EVP_DigestInit_ex", digests.initialise)
        && resolve(handle, "EVP_DigestUpdate", digests.update) && resolve(handle, "EVP_DigestFinal_ex", digests.finish)
        && resolve(handle, "EVP_blake2b512", digests.blake2b512))
        return digests;
    qCWarning(lcCrypto, "%s lacks the digest functions", libraryName);
    return std::nullopt;
}

std::optional<Ciphers> loadCiphers()
{
    void *crypto = library();
    if (!crypto)
        return std::nullopt;
    Ciphers ciphers {};
    // PKCS5_PBKDF2_HMAC takes its digest as a parameter, so EVP_sha256 is resolved here as well
    // and this table does not depend on the digests one.
    if (resolve(crypto, "PKCS5_PBKDF2_HMAC", ciphers.pbkdf2HmacSha256) && resolve(crypto, "EVP_sha256", ciphers.sha256)
        && resolve(crypto, "EVP_CIPHER_CTX_new", ciphers.newContext)
        && resolve(crypto, "EVP_CIPHER_CTX_free", ciphers.freeContext)
        && resolve(crypto, "EVP_aes_256_gcm", ciphers.aes256Gcm) && resolve(crypto, "EVP_EncryptInit_ex", ciphers.encryptInit)
        && resolve(crypto, "EVP_EncryptUpdate", ciphers.encryptUpdate)
        && resolve(crypto, "EVP_EncryptFinal_ex", ciphers.encryptFinal)
        && resolve(crypto, "EVP_DecryptInit_ex", ciphers.decryptInit)
        && resolve(crypto, "EVP_DecryptUpdate", ciphers.decryptUpdate)
        && resolve(crypto, "EVP_DecryptFinal_ex", ciphers.decryptFinal)
        && resolve(crypto, "EVP_CIPHER_CTX_ctrl", ciphers.control) && resolve(crypto, "RAND_bytes", ciphers.randomBytes)
        && resolve(crypto, "OPENSSL_cleanse", ciphers.cleanse) && resolve(crypto, "CRYPTO_memcmp", ciphers.constantTimeCompare))
        return ciphers;
    qCWarning(lcCrypto, "%s lacks the cipher functions", libraryName);
    return std::nullopt;
}

std::optional<Signatures> loadSignatures()
{
    void *handle = library();
    if (!handle)
        return std::nullopt;
    Signatures signatures {};
    if (resolve(handle, "EVP_PKEY_new_raw_public_key", signatures.newRawPublicKey)
        && resolve(handle, "EVP_PKEY_free", signatures.freeKey)
        && resolve(handle, "EVP_DigestVerifyInit", signatures.verifyInitialise)
        && resolve(handle, "EVP_DigestVerify", signatures.verify))
        return signatures;
    qCWarning(lcCrypto, "%s lacks the signature functions", libraryName);
    return std::nullopt;
}

// Set by digests alone, so it tells nothing of the other two tables. Atomic, because a pool thread
// may set it while preload reads it.
std::atomic<bool> loaded = false;

} // namespace

const Digests *digests()
{
    static const std::optional<Digests> functions = loadDigests();
    // Set after a failed load as well, since the static keeps that result and another try would
    // change nothing.
    loaded = true;
    return functions ? &*functions : nullptr;
}

const Ciphers *ciphers()
{
    static const std::optional<Ciphers> functions = loadCiphers();
    return functions ? &*functions : nullptr;
}

const Signatures *signatures()
{
    static const std::optional<Signatures> functions = loadSignatures();
    return functions ? &*functions : nullptr;
}

void preload()
{
    // Two early calls may both queue a task; the second then finds the static already filled.
    if (!loaded)
        QThreadPool::globalInstance()->start([] { digests(); });
}

} // namespace CryptoLibrary
