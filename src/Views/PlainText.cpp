#include "Views/PlainText.h"

namespace PlainText {

QString toolTip(const QString &text)
{
    // Qt guesses whether a tooltip is markup; escaped text inside a paragraph is never misread.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuTitle(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace PlainText
