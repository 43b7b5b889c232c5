#include "Terminal/TerminalPasteFilter.h"

#include <QStringView>

namespace {

const QString pasteStartMark = QStringLiteral("\x1b[200~");
const QString pasteEndMark = QStringLiteral("\x1b[201~");

// Removing one mark can join the pieces of another around it ("\e[20\e[201~0~"), so this
// goes on until none is left.
void removePasteMarks(QString &text)
{
    qsizetype before = -1;
    while (before != text.size()) {
        before = text.size();
        text.remove(pasteStartMark);
        text.remove(pasteEndMark);
    }
}

} // namespace

namespace TerminalPasteFilter {

QString filtered(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    result.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (result.contains(QLatin1Char('\x1b')))
        removePasteMarks(result);
    return result;
}

} // namespace TerminalPasteFilter
