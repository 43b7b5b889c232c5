#include "Editor/DocumentPrinter.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Text/TextStorage.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// How much wider than the printer's page a layout of `width` pixels is; 1 when it fits.
double pageScale(double width, const QPrinter &printer)
{
    return std::max(1.0, width / std::max(1, printer.width()));
}

// The resolution Qt lays text out at when no device is named, as Qt itself finds it.
double defaultDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchY());
    return 100;
}

} // namespace

namespace DocumentPrinter {

void prepare(QPrinter &printer)
{
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints), QPageLayout::Point);
}

double printableWidth(const QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    const double paper = layout.fullRect(QPageLayout::Point).width();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    return std::max(minimumPrintableWidth, paper - margins.left() - margins.right());
}

std::unique_ptr<QTextDocument> printDocument(const QString &text, const QFont &font, int tabWidth, QPrinter &printer)
{
    auto document = std::make_unique<QTextDocument>();
    // Measured on the printer, so that lines break where they will on paper.
    document->documentLayout()->setPaintDevice(&printer);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The space as printed, given in the units Qt takes tab distances in: pixels of the
    // default resolution, which it scales to the printer's itself.
    const double space = QFontMetricsF(font, &printer).horizontalAdvance(QLatin1Char(' '));
    option.setTabStopDistance(std::max(1, tabWidth) * space * defaultDpi() / std::max(1, printer.logicalDpiY()));
    document->setDefaultTextOption(option);
    document->setPlainText(text);

    // Pages of the printer's height, in the layout's (the printer's) pixels.
    const double width = printableWidth(printer) * printer.resolution() / 72.0;
    document->setPageSize(QSizeF(width, std::max(1, printer.height()) * pageScale(width, printer)));
    return document;
}

void printPages(QTextDocument &document, QPrinter &printer)
{
    QPainter painter(&printer);
    if (!painter.isActive())
        return;
    const QSizeF page = document.pageSize();
    // Text laid out wider than the paper (a page too narrow for its margins) is scaled down
    // evenly to fit its width.
    const double fit = 1 / pageScale(page.width(), printer);
    for (int number = 0; number < document.pageCount(); ++number) {
        if (number > 0)
            printer.newPage();
        const QRectF view(0, number * page.height(), page.width(), page.height());
        painter.save();
        painter.scale(fit, fit);
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        // A line moved to the next page begins exactly at this page's end: leaving it out
        // here keeps it from being drawn, clipped away but still in the file, twice.
        context.clip = view.adjusted(0, 0, 0, -0.5);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

void print(const QString &text, const QString &title, QPrinter &printer)
{
    const AppSettings &settings = AppSettings::shared();
    printer.setDocName(title);
    printPages(*printDocument(text, settings.editorFont(), settings.effectiveTabWidth(), printer), printer);
}

void print(EditorDocument &document, QPrinter &printer)
{
    print(document.textStorage().string(), document.displayName(), printer);
}

void showPrintDialog(EditorDocument &document, QWidget *window)
{
    static QPrinter printer(QPrinter::HighResolution);
    prepare(printer);
    auto *dialog = new QPrintDialog(&printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    const QPointer<EditorDocument> printed(&document);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printed] {
        // The text as it is when the user presses Print, not when the dialog opened.
        if (printed)
            print(*printed, printer);
    });
    dialog->open();
}

} // namespace DocumentPrinter
