/*
 * Loads libzip at run time and hands out its functions as one table. The first call to functions()
 * opens the library and looks up every name; later calls return the same table, or null again if
 * that failed.
 */
#include "Core/Plugins/PluginZipLibrary.h"

#include "Core/Plugins/PluginLog.h"

#include <dlfcn.h>

#include <optional>

namespace PluginZipLibrary {

namespace {

// Debian 12's libzip 1.7 ("libzip4"); the development link serves a build against another.
constexpr const char *zipLibraryNames[] = {"libzip.so.4", "libzip.so"};

// The type comes from the field passed in, and nothing checks it against the symbol, so name and
// field must belong together.
template<typename Function>
bool resolveZip(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Functions> loadZip()
{
    void *library = nullptr;
    // The versioned name goes first; the loop ends at the first that opens.
    for (const char *name : zipLibraryNames)
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!library) {
        // dlerror() describes the latest failure, so this reports on the last name tried.
        qCWarning(lcPlugins, "libzip could not be loaded: %s", dlerror());
        return std::nullopt;
    }
    // All or nothing: one missing symbol ends the chain, so callers never meet a null entry.
    Functions zip {};
    // The library stays loaded for the life of the program, as a linked one would.
    if (resolveZip(library, "zip_fdopen", zip.openDescriptor) && resolveZip(library, "zip_discard", zip.discard)
        && resolveZip(library, "zip_get_num_entries", zip.numberOfEntries) && resolveZip(library, "zip_stat_index", zip.statIndex)
        && resolveZip(library, "zip_file_get_external_attributes", zip.externalAttributes)
        && resolveZip(library, "zip_fopen_index", zip.openIndex) && resolveZip(library, "zip_fread", zip.read)
        && resolveZip(library, "zip_fclose", zip.close) && resolveZip(library, "zip_file_strerror", zip.fileError)
        && resolveZip(library, "zip_strerror", zip.archiveError))
        return zip;
    qCWarning(lcPlugins, "libzip lacks the functions for reading archives");
    return std::nullopt;
}

} // namespace

const Functions *functions()
{
    // A static's initialiser runs once even when threads arrive together, and a failed load is
    // kept too.
    static const std::optional<Functions> loaded = loadZip();
    return loaded ? &*loaded : nullptr;
}

} // namespace PluginZipLibrary
