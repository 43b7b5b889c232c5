/*
 * Binds libarchive's reading functions at run time with dlopen and dlsym. The first call of
 * functions() runs load(), which tries the library names in order and fills the table through
 * resolve(). Success or failure is kept for the life of the process, so later callers get the same
 * table or the same null without another attempt.
 */
#include "Core/Updates/ArchiveLibrary.h"

#include "Platform/LogCategories.h"

#include <dlfcn.h>

#include <optional>

namespace ArchiveLibrary {

namespace {

// Debian 12's libarchive 3.6 ("libarchive13"); the development link serves a build against another.
constexpr const char *archiveLibraryNames[] = {"libarchive.so.13", "libarchive.so"};

// The function's type comes from the field passed in, so dlsym's untyped address is cast to the
// signature the header declares for it.
template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Functions> load()
{
    void *library = nullptr;
    // The first name that opens wins; the plain name is tried only when "libarchive.so.13" fails.
    for (const char *name : archiveLibraryNames)
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!library) {
        qCWarning(lcUpdates, "libarchive could not be loaded: %s", dlerror());
        return std::nullopt;
    }
    // All or nothing: one missing symbol gives no table, so callers need not test single pointers.
    Functions a {};
    // The library stays loaded for the life of the program, as a linked one would.
    if (resolve(library, "archive_read_new", a.readNew) && resolve(library, "archive_read_support_filter_xz", a.supportXz)
        && resolve(library, "archive_read_support_format_tar", a.supportTar)
        && resolve(library, "archive_read_open_fd", a.openDescriptor)
        && resolve(library, "archive_read_next_header", a.nextHeader)
        && resolve(library, "archive_read_data_block", a.readBlock) && resolve(library, "archive_read_free", a.readFree)
        && resolve(library, "archive_error_string", a.errorString) && resolve(library, "archive_entry_pathname", a.pathname)
        && resolve(library, "archive_entry_filetype", a.fileType) && resolve(library, "archive_entry_perm", a.permissions)
        && resolve(library, "archive_entry_symlink", a.symlink) && resolve(library, "archive_entry_hardlink", a.hardlink))
        return a;
    qCWarning(lcUpdates, "libarchive lacks the functions for reading archives");
    return std::nullopt;
}

} // namespace

const Functions *functions()
{
    // Initialising a function's static is thread-safe in C++: simultaneous first callers wait for
    // one load().
    static const std::optional<Functions> loaded = load();
    return loaded ? &*loaded : nullptr;
}

} // namespace ArchiveLibrary
