#pragma once

#include <zip.h>

// libzip's reading functions, from the library loaded the first time a package is opened.
// Linked in, it would be mapped at every start of the program, with the crypto and compression
// libraries it needs, for packages that most sessions never open. Thread-safe.
namespace PluginZipLibrary {

// The functions used, with libzip's own signatures.
struct Functions {
    // Takes the descriptor over: it is closed with the archive.
    zip_t *(*openDescriptor)(int, int, int *);
    void (*discard)(zip_t *);
    zip_int64_t (*numberOfEntries)(zip_t *, zip_flags_t);
    int (*statIndex)(zip_t *, zip_uint64_t, zip_flags_t, zip_stat_t *);
    int (*externalAttributes)(zip_t *, zip_uint64_t, zip_flags_t, zip_uint8_t *, zip_uint32_t *);
    zip_file_t *(*openIndex)(zip_t *, zip_uint64_t, zip_flags_t);
    zip_int64_t (*read)(zip_file_t *, void *, zip_uint64_t);
    int (*close)(zip_file_t *);
    const char *(*fileError)(zip_file_t *);
    const char *(*archiveError)(zip_t *);
};

// The library's functions; null when it cannot be loaded.
const Functions *functions();

} // namespace PluginZipLibrary
