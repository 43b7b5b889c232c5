#pragma once

#include <archive.h>
#include <archive_entry.h>

// libarchive's reading functions, from the library loaded the first time a release is
// installed: linked in, it would be mapped at every start for something done once a release.
// Thread-safe.
namespace ArchiveLibrary {

// The functions used, with libarchive's own signatures.
struct Functions {
    struct archive *(*readNew)();
    int (*supportXz)(struct archive *);
    int (*supportTar)(struct archive *);
    int (*openDescriptor)(struct archive *, int, size_t);
    int (*nextHeader)(struct archive *, struct archive_entry **);
    int (*readBlock)(struct archive *, const void **, size_t *, la_int64_t *);
    int (*readFree)(struct archive *);
    const char *(*errorString)(struct archive *);
    const char *(*pathname)(struct archive_entry *);
    mode_t (*fileType)(struct archive_entry *);
    mode_t (*permissions)(struct archive_entry *);
    const char *(*symlink)(struct archive_entry *);
    const char *(*hardlink)(struct archive_entry *);
};

// The library's functions; null when it cannot be loaded.
const Functions *functions();

} // namespace ArchiveLibrary
