#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Attributes on a run of text: key to value, compared by value. The editor puts only a few
// keys on its text (below); other keys may come from plug-ins and must survive a re-colouring.
using TextAttributes = QMap<QString, QVariant>;

namespace TextAttributeKey {
// QColor: the colour the glyphs are drawn in.
inline const QString foregroundColor = QStringLiteral("foregroundColor");
// QColor: a background drawn behind the glyphs.
inline const QString backgroundColor = QStringLiteral("backgroundColor");
// QFont: the font of the run.
inline const QString font = QStringLiteral("font");
// The editor's paragraph settings (tab interval and the like), a value of the editor's own.
inline const QString paragraphStyle = QStringLiteral("paragraphStyle");
// QString: the editor's text-style value, compared only for equality.
inline const QString textStyle = QStringLiteral("HalvenorTextStyle");
// QFont: the font that was substituted when the run's font lacked a glyph.
inline const QString originalFont = QStringLiteral("NSOriginalFont");
// QUrl or QString: a link target.
inline const QString link = QStringLiteral("link");
} // namespace TextAttributeKey
