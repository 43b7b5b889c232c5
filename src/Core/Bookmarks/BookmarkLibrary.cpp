#include "Core/Bookmarks/BookmarkLibrary.h"

BookmarkLibrary &BookmarkLibrary::shared()
{
    static BookmarkLibrary library;
    return library;
}
