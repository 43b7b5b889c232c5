/*
 * Keeps one yes-or-no answer together with the change count it belongs to, and asks the clipboard
 * again only when that count differs.
 */
#include "Platform/ClipboardOffer.h"

#include "Platform/ClipboardChangeCount.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

namespace ClipboardOffer {

namespace {

struct Answer {
    qint64 atChange = 0;
    bool hasText = false;
};

std::optional<Answer> lastAnswer;

bool askClipboard()
{
    if (!qGuiApp)
        return false;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText();
}

} // namespace

bool hasText()
{
    const qint64 change = ClipboardChangeCount::current();
    // The count was read before asking, so a change during the question makes the next call ask
    // again.
    if (!lastAnswer || lastAnswer->atChange != change)
        lastAnswer = Answer{change, askClipboard()};
    return lastAnswer->hasText;
}

} // namespace ClipboardOffer
