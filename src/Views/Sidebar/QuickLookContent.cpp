/*
 * Chooses how a file is previewed and builds the widget for it. make asks kindOf for the kind and
 * passes the path to the matching builder. The text, image and PDF builders fall back to infoCard
 * with the reason when the file cannot be opened or decoded, so the caller gets a widget in each
 * case. PDF pages are drawn by a separate module that is loaded at run time and called through a
 * function pointer. The widgets belong to the parent passed in.
 */
#include "Views/Sidebar/QuickLookContent.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Core/Settings/AppSettings.h"
#include "Core/TextFiles/FileKind.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Platform/Icons.h"
#include "Platform/Resources.h"
#include "Views/Sidebar/QuickLookHighlighter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <PdfPageModule.h>

#include <memory>

namespace {

// A picture scaled to fit, never enlarged, centred on the window's background.
class ImagePreview : public QWidget {
public:
    ImagePreview(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
    {
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(16, 16, -16, -16);
        // Measured in logical pixels: an image 400 pixels wide with a device pixel ratio of 2
        // takes up 200.
        QSize size = m_image.deviceIndependentSize().toSize();
        // Only a picture that exceeds the area is scaled. In a widget of 720 by 560 the area is
        // 688 by 528, so a picture of 1376 by 800 shrinks to 688 by 400, while a small one keeps
        // its size.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
        // The fill is one pixel larger on each side, which leaves a thin border around the picture
        // and shows through its transparent parts.
        painter.fillRect(target.adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The scale multiplies the label's own font size, so the card's texts keep their proportions
// whatever the application font is.
QLabel *text(const QString &value, qreal scale, bool bold, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The facts of a file that has no preview of its own: icon, name, kind, size, date, place.
QWidget *infoCard(const QString &path, const QString &note, QWidget *parent)
{
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    auto *card = new QWidget(parent);
    auto *icon = new QLabel(card);
    // Tries the type's own icon, then the generic one for its family, then the program's "doc"
    // icon, since a desktop theme may lack the first two.
    QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), Icons::icon(QStringLiteral("doc"))));
    icon->setPixmap(themed.pixmap(QSize(96, 96), card->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    facts->setVerticalSpacing(6);
    const QLocale locale;
    const QList<std::pair<QString, QString>> rows{
        {QObject::tr("Kind"), type.comment()},
        {QObject::tr("Size"), info.isDir() ? QString() : locale.formattedDataSize(info.size())},
        {QObject::tr("Modified"), locale.toString(info.lastModified(), QLocale::LongFormat)},
        {QObject::tr("Where"), info.absolutePath()},
    };
    int line = 0;
    for (const auto &[name, value] : rows) {
        // An empty value drops its row, as the size of a folder does. The line number advances
        // only for rows that are added, so the grid keeps no hole.
        if (value.isEmpty())
            continue;
        QLabel *key = text(name, 0.92, false, card);
        // Disabled only to get the palette's muted text colour; the label takes no input anyway.
        key->setEnabled(false);
        key->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel *shown = text(value, 0.92, false, card);
        shown->setWordWrap(true);
        facts->addWidget(key, line, 0);
        facts->addWidget(shown, line, 1);
        ++line;
    }
    facts->setColumnStretch(1, 1);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(icon);
    QLabel *name = text(info.fileName(), 1.3, true, card);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    if (!note.isEmpty()) {
        QLabel *why = text(note, 0.92, false, card);
        why->setAlignment(Qt::AlignCenter);
        why->setEnabled(false);
        column->addWidget(why);
    }
    column->addSpacing(8);
    column->addLayout(facts);
    column->addStretch(1);
    return card;
}

QWidget *textPreview(const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return infoCard(path, file.errorString(), parent);
    // A longer file is cut at this many bytes, which bounds the work below; the cut may fall in
    // the middle of a line.
    const QByteArray bytes = file.read(QuickLookContent::textLimit);
    QString text = TextFileIO::decode(bytes).first;
    // The pairs have to go first: replacing lone carriage returns before them would turn "a\r\nb"
    // into "a\n\nb", with an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    const AppSettings &settings = AppSettings::shared();
    const Theme theme = settings.currentTheme();
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("quickLookText"));
    view->setReadOnly(true);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(settings.editorFont());
    view->document()->setDocumentMargin(14);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, theme.background);
    palette.setColor(QPalette::Text, theme.foreground);
    view->setPalette(palette);

    const LanguageRegistry &languages = LanguageRegistry::shared();
    // The file name decides first, then the first line read as a shebang, then plain text. In a
    // text without a newline indexOf gives -1, and left then returns the whole text.
    const LanguageDefinition language = languages.definitionForFileName(QFileInfo(path).fileName())
                                            .value_or(languages.languageForShebang(QStringView(text).left(text.indexOf(u'\n')))
                                                          .value_or(languages.plainText()));
    // The document becomes the highlighter's parent and deletes it. Since it is attached before
    // the text is set, the blocks are coloured as they arrive.
    new QuickLookHighlighter(*view->document(), Tokenizer(languages.lexicon(language), languages), theme);
    view->setPlainText(text);
    return view;
}

QWidget *imagePreview(const QString &path, QWidget *parent)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken with the camera turned appears
    // upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return infoCard(path, reader.errorString(), parent);
    return new ImagePreview(image, parent);
}

QWidget *pdfPreview(const QString &path, QWidget *parent)
{
    // The page is asked for wider than the panel's preferred 720 pixels because ImagePreview
    // scales down but never up.
    const auto page = QuickLookContent::firstPdfPage(path, 1200);
    if (!page)
        return infoCard(path, page.error(), parent);
    return new ImagePreview(*page, parent);
}

// The installed module beside the program's library folder; a program run from its build
// tree takes the one built with it.
QString pdfModulePath()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString folder = Resources::runsFromBuildTree(program, QStringLiteral(HALVENOR_BUILD_TREE))
                               ? QStringLiteral(HALVENOR_BUILT_MODULE_DIR)
                               : program + QStringLiteral("/../" HALVENOR_MODULE_DIR);
    return folder + QLatin1Char('/') + QLatin1String(PdfPageModule::fileName);
}

// Loaded once, the first time a PDF is previewed, and kept.
PdfPageModule::Entry pdfModule()
{
    // The result is kept even when loading fails, so a missing module stays missing until the
    // program restarts. Destroying the QLibrary object does not unload the library, so the
    // resolved pointer stays valid after the lambda returns.
    static const PdfPageModule::Entry entry = [] {
        QLibrary module(pdfModulePath());
        return reinterpret_cast<PdfPageModule::Entry>(module.resolve(PdfPageModule::entryPoint));
    }();
    return entry;
}

} // namespace

namespace QuickLookContent {

Kind kindOf(const QString &path)
{
    const QFileInfo info(path);
    // Folders, missing files and files without read permission stop here, before anything tries to
    // read their contents.
    if (!info.isFile() || !info.isReadable())
        return Kind::info;
    // Images are tested before text, so a picture format that is itself text, such as SVG, is
    // shown as a picture when Qt has a reader for it.
    if (!QImageReader::imageFormat(path).isEmpty())
        return Kind::image;
    if (QMimeDatabase().mimeTypeForFile(info).inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    // A known name settles the matter; the contents are examined only when the name says nothing.
    switch (FileKind::named(info.fileName())) {
    case FileKind::text:
        return Kind::text;
    case FileKind::binary:
        return Kind::info;
    case FileKind::unknown:
        break;
    }
    return FileKind::contents(path, 8192) == FileKind::text ? Kind::text : Kind::info;
}

QWidget *make(const QString &path, QWidget *parent)
{
    switch (kindOf(path)) {
    case Kind::text:
        return textPreview(path, parent);
    case Kind::image:
        return imagePreview(path, parent);
    case Kind::pdf:
        return pdfPreview(path, parent);
    case Kind::info:
        break;
    }
    return infoCard(path, {}, parent);
}

std::expected<QImage, QString> firstPdfPage(const QString &path, int width)
{
    const PdfPageModule::Entry draw = pdfModule();
    if (!draw)
        return std::unexpected(QObject::tr("PDF files cannot be shown: the PDF module is missing."));
    QImage image;
    // The image is returned only for the drawn result; the other results become a sentence that
    // pdfPreview puts on the card.
    switch (draw(path, width, image)) {
    case PdfPageModule::drawn:
        return image;
    case PdfPageModule::noPages:
        return std::unexpected(QObject::tr("This PDF has no pages."));
    case PdfPageModule::pageUnreadable:
        return std::unexpected(QObject::tr("The first page cannot be read."));
    case PdfPageModule::notDrawn:
        return std::unexpected(QObject::tr("The first page cannot be drawn."));
    default:
        return std::unexpected(QObject::tr("This PDF cannot be opened."));
    }
}

} // namespace QuickLookContent
