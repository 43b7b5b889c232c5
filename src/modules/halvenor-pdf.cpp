/*
 * Draws the first page of a PDF with Poppler, behind a C-named function that can be looked up at
 * run time. Each check returns its own result code before the image is touched.
 */
#include "PdfPageModule.h"

#include <QImage>
#include <QString>

#include <poppler-qt6.h>

#include <memory>
#include <type_traits>

// Draws the first page of the PDF at `path`, `width` pixels wide, into `page`.
extern "C" Q_DECL_EXPORT int halvenorDrawFirstPdfPage(const QString &path, int width, QImage &page)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A document that needs a password loads but stays locked, and counts as unreadable too.
    if (!document || document->isLocked())
        return PdfPageModule::unreadable;
    if (document->numPages() < 1)
        return PdfPageModule::noPages;
    const std::unique_ptr<Poppler::Page> first = document->page(0);
    if (!first)
        return PdfPageModule::pageUnreadable;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const QSizeF points = first->pageSizeF();
    // A PDF point is 1/72 inch: a page 595 points wide drawn at 1190 pixels needs 144 dpi. A page
    // without width gets a fixed value, avoiding a division by zero.
    const double dpi = points.width() > 0 ? 72.0 * width / points.width() : 144.0;
    page = first->renderToImage(dpi, dpi);
    return page.isNull() ? PdfPageModule::notDrawn : PdfPageModule::drawn;
}

// A lookup by name checks no types, so a signature that drifts from Entry has to fail here, at
// build time.
static_assert(std::is_same_v<decltype(&halvenorDrawFirstPdfPage), PdfPageModule::Entry>);
