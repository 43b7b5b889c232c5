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

template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library stays loaded for the life of the program, as a linked one would.
void *library()
{
    static void *const handle = [] {
        void *opened = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            qCWarning(lcCrypto, "%s could not be loaded: %s", libraryName, dlerror());
        return opened;
    }();
    return handle;
}

std::optional<Digests> loadDigests()
{
    void *handle = library();
    if (!handle)
        return std::nullopt;
    Digests digests {};
    if (resolve(handle, "EVP_MD_CTX_new", digests.newContext) && resolve(handle, "EVP_MD_CTX_free", digests.freeContext)
        && resolve(handle, "EVP_sha256", digests.sha256) && resolve(handle, "EVP_DigestInit_ex", digests.initialise)
        && resolve(handle, "EVP_DigestUpdate", digests.update) && resolve(handle, "EVP_DigestFinal_ex", digests.finish)
        && resolve(handle, "EVP_blake2b512", digests.blake2b512))
        return digests;
    qCWarning(lcCrypto, "%s lacks the digest functions", libraryName);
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

std::atomic<bool> loaded = false;

} // namespace

const Digests *digests()
{
    static const std::optional<Digests> functions = loadDigests();
    loaded = true;
    return functions ? &*functions : nullptr;
}

const Signatures *signatures()
{
    static const std::optional<Signatures> functions = loadSignatures();
    return functions ? &*functions : nullptr;
}

void preload()
{
    if (!loaded)
        QThreadPool::globalInstance()->start([] { digests(); });
}

} // namespace CryptoLibrary
