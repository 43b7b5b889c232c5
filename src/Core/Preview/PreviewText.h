#pragma once

#include "Core/Preview/PreviewSpan.h"
#include "Core/Preview/PreviewStyle.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCursor>
#include <QUrl>

#include <memory>
#include <optional>

class QTextDocument;

// The one rule by which every renderer turns a span's link target into something to open.
namespace PreviewText {

// A target with a scheme, unchanged; none for "#fragment" alone or without a base folder;
// otherwise the file at the target's path (before any "#") in the base folder, "." and ".."
// resolved, "/" absolute, percent escapes taken literally.
std::optional<QUrl> url(const QString &target, const PreviewStyle &style);

// Inserts the spans at `cursor`, one run each, the text exactly as written (never read as
// markup): ordinary runs in `font` and in `ordinary` (the foreground when invalid); code in
// the monospaced system font one point below the body size on the surface colour; then bold
// (every run when `bold`), italic and strike-through; a link that `url` resolves in the accent
// colour, underlined, its URL the run's anchor. A link that resolves to nothing stays plain.
void insertAttributed(QTextCursor &cursor, const QList<PreviewSpan> &spans, const PreviewStyle &style,
                      const QFont &font, bool bold, const QColor &ordinary = QColor());

// The spans as a document of their own (insertAttributed into an empty one), whose default
// font is `font`.
std::unique_ptr<QTextDocument> attributed(const QList<PreviewSpan> &spans, const PreviewStyle &style,
                                          const QFont &font, bool bold, const QColor &ordinary = QColor());

} // namespace PreviewText
