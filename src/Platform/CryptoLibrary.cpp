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

std::optional<Digests> load()
{
    void *library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcCrypto, "%s could not be loaded: %s", libraryName, dlerror());
        return std::nullopt;
    }
    Digests digests {};
    // The library stays loaded for the life of the program, as a linked one would.
    if (resolve(library, "EVP_MD_CTX_new", digests.newContext) && resolve(library, "EVP_MD_CTX_free", digests.freeContext)
        && resolve(library, "EVP_sha256", digests.sha256) && resolve(library, "EVP_DigestInit_ex", digests.initialise)
        && resolve(library, "EVP_DigestUpdate", digests.update) && resolve(library, "EVP_DigestFinal_ex", digests.finish))
        return digests;
    qCWarning(lcCrypto, "%s lacks the digest functions", libraryName);
    return std::nullopt;
}

std::atomic<bool> loaded = false;

} // namespace

const Digests *digests()
{
    static const std::optional<Digests> functions = load();
    loaded = true;
    return functions ? &*functions : nullptr;
}

void preload()
{
    if (!loaded)
        QThreadPool::globalInstance()->start([] { digests(); });
}

} // namespace CryptoLibrary
