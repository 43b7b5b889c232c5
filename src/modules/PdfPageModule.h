#pragma once

class QImage;
class QString;

// The PDF library and the two dozen it brings in cost every start of the program tens of
// milliseconds to map and relocate, for a preview few people open. It lives in a module of its
// own, "halvenor-pdf", loaded the first time a PDF is previewed; this is what the module and
// the program agree on.
namespace PdfPageModule {

// What the module's one function gives back: the page drawn, or why not.
enum Result : int { drawn = 0, unreadable = 1, noPages = 2, pageUnreadable = 3, notDrawn = 4 };

// The module's file name, and the name under which it exports
// `int render(const QString &path, int width, QImage &page)`.
inline constexpr const char *fileName = "halvenor-pdf.so";
inline constexpr const char *entryPoint = "halvenorDrawFirstPdfPage";

using Entry = int (*)(const QString &path, int width, QImage &page);

} // namespace PdfPageModule
