/*
 * Turns styled spans into formatted text runs, and link targets into URLs. attributed points a
 * cursor at a new document and passes it to insertAttributed, which takes each run's format from
 * previewRunFormat; that in turn asks url whether a link leads anywhere. Nothing is kept between
 * calls.
 */
#include "Core/Preview/PreviewText.h"

#include <QDir>
#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

std::optional<QUrl> PreviewText::url(const QString &target, const PreviewStyle &style)
{
    const QUrl parsed(target, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    if (target.startsWith(u'#') || style.baseUrl.isEmpty())
        return std::nullopt;
    // With the base folder /docs, "guide/../a.md#top" loses "#top" here and ends as /docs/a.md.
    const QString path = target.section(u'#', 0, 0);
    if (path.isEmpty())
        return std::nullopt;
    if (path.startsWith(u'/'))
        return QUrl::fromLocalFile(QDir::cleanPath(path));
    const QString base = style.baseUrl.isLocalFile() ? style.baseUrl.toLocalFile() : style.baseUrl.path();
    return QUrl::fromLocalFile(QDir::cleanPath(base + u'/' + path));
}

namespace {

QTextCharFormat previewRunFormat(const PreviewSpan &span, const PreviewStyle &style, const QFont &font, bool bold,
                                 const QColor &ordinary)
{
    QTextCharFormat format;
    QFont runFont = font;
    format.setForeground(ordinary.isValid() ? ordinary : style.theme.foreground);
    // Code replaces the whole font, the caller's weight and size included, so it must come before
    // bold, italic and strike-through, which then still apply to it. The floor of 1 keeps the
    // point size positive for a tiny body size.
    if (span.isCode) {
        runFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        runFont.setPointSizeF(std::max<qreal>(1, style.bodySize - 1));
        runFont.setWeight(QFont::Normal);
        format.setBackground(style.color(PreviewInk::named(PreviewInk::Kind::surface)));
    }
    if (span.isBold || bold)
        runFont.setWeight(QFont::Bold);
    if (span.isItalic)
        runFont.setItalic(true);
    if (span.isStruckThrough)
        runFont.setStrikeOut(true);
    format.setFont(runFont);
    // Links come last: the accent colour must replace the ordinary one set above, and setFont
    // writes the underline property too, so underlining earlier would be lost.
    if (span.link) {
        if (const auto target = PreviewText::url(*span.link, style)) {
            format.setAnchor(true);
            format.setAnchorHref(target->toString(QUrl::FullyEncoded));
            format.setForeground(style.color(PreviewInk::named(PreviewInk::Kind::accent)));
            format.setFontUnderline(true);
        }
    }
    return format;
}

} // namespace

void PreviewText::insertAttributed(QTextCursor &cursor, const QList<PreviewSpan> &spans, const PreviewStyle &style,
                                   const QFont &font, bool bold, const QColor &ordinary)
{
    for (const PreviewSpan &span : spans) {
        // insertText reads "\n" as a new block; a span's line breaks are line breaks inside
        // the one paragraph it belongs to.
        QString text = span.text;
        text.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(text, previewRunFormat(span, style, font, bold, ordinary));
    }
}

std::unique_ptr<QTextDocument> PreviewText::attributed(const QList<PreviewSpan> &spans, const PreviewStyle &style,
                                                       const QFont &font, bool bold, const QColor &ordinary)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    // Qt gives a new document a margin; without it the text starts right at the edge.
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    insertAttributed(cursor, spans, style, font, bold, ordinary);
    return document;
}
