/*
 * Carries a terminal through drag and drop as text. start() puts the result of payload() into the
 * mime data, and session() turns dropped text back into an open terminal, or null when the prefix
 * or the id's shape does not match.
 */
#include "Views/Terminal/TerminalDrag.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Platform/Icons.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>
#include <QWidget>

namespace TerminalDrag {

QString payload(const TerminalSession &session)
{
    // QUuid writes its digits in lower case, so they are raised here; session() reads either case.
    return prefix + session.id().toString(QUuid::WithoutBraces).toUpper();
}

TerminalSession *session(const QStringList &strings, const TerminalController &terminals)
{
    if (strings.isEmpty() || !strings.first().startsWith(prefix))
        return nullptr;
    // The shape first: QUuid would also read braces, a URN and other spellings.
    static const QRegularExpression shape(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    const QString id = strings.first().mid(prefix.size());
    if (!shape.match(id).hasMatch())
        return nullptr;
    return terminals.session(QUuid::fromString(id));
}

void start(QWidget &source, const TerminalSession &session, const QString &title)
{
    auto *data = new QMimeData;
    data->setText(payload(session));
    const QFontMetrics metrics(source.font());
    const qreal scale = source.devicePixelRatioF();
    const QSizeF size(6 + 16 + 4 + metrics.horizontalAdvance(title) + 6, metrics.height() + 12);
    // The pixmap is sized in device pixels and then told its ratio, so the painting below works in
    // logical units: at scale 2, a picture of 100 by 28 holds 200 by 56 pixels.
    QPixmap picture((size * scale).toSize());
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(source.palette().color(QPalette::Window));
        painter.setPen(source.palette().color(QPalette::Mid));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        Icons::glyph(QStringLiteral("terminal")).paint(&painter, QRect(6, 6, 16, metrics.height()));
        painter.setPen(source.palette().color(QPalette::WindowText));
        painter.setFont(source.font());
        painter.drawText(QRectF(6 + 16 + 4, 6, size.width(), metrics.height()), Qt::AlignVCenter, title);
    }
    auto *drag = new QDrag(&source);
    // The drag takes over the mime data, and Qt deletes the drag itself once it is over, so
    // nothing is freed here.
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->exec(Qt::MoveAction);
}

} // namespace TerminalDrag
