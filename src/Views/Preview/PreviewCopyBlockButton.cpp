/*
 * Draws the small copy button and does its copying. A click arrives at `copy` through the
 * `clicked` signal; it writes the clipboard, checks the result and hands it to `setCopied`, whose
 * flag decides tooltip, glyph and tint. The single-shot timer `m_reset` later clears the flag the
 * same way.
 */
#include "Views/Preview/PreviewCopyBlockButton.h"

#include "Views/Sidebar/SidebarGlyph.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

PreviewCopyBlockButton::PreviewCopyBlockButton(std::function<QString()> text, const QString &label,
                                               const PreviewStyle &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_text(std::move(text))
    , m_style(style)
{
    setFixedSize(24, 20);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setToolTip(QStringLiteral("Copy"));
    m_reset.setSingleShot(true);
    m_reset.setInterval(confirmationMilliseconds);
    connect(&m_reset, &QTimer::timeout, this, [this] { setCopied(false); });
    connect(this, &QAbstractButton::clicked, this, &PreviewCopyBlockButton::copy);
}

QSize PreviewCopyBlockButton::sizeHint() const
{
    return {24, 20};
}

void PreviewCopyBlockButton::copy()
{
    // Calling an empty `std::function` throws, so a missing one counts as empty text.
    const QString text = m_text ? m_text() : QString();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared first, so that equal text from an earlier copy cannot pass for a successful write in
    // the check below.
    clipboard->clear();
    clipboard->setText(text);
    // The clipboard gives no answer; reading back tells whether the write took.
    const bool took = clipboard->text() == text;
    setCopied(took);
    // Starting a running timer begins its interval anew, so a second copy prolongs the
    // confirmation.
    if (took)
        m_reset.start();
    else
        m_reset.stop();
}

void PreviewCopyBlockButton::setCopied(bool copied)
{
    // A repeated copy during the confirmation ends here, without a second signal.
    if (m_copied == copied)
        return;
    m_copied = copied;
    setToolTip(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    update();
    emit copiedChanged(copied);
}

void PreviewCopyBlockButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is drawn inside the edge: half its width in from every side.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, m_style.insetOverPage());
    painter.strokePath(shape, QPen(m_style.color(PreviewInk::named(PreviewInk::Kind::border)), 1));

    const QColor tint = m_style.color(PreviewInk::named(m_copied ? PreviewInk::Kind::accent : PreviewInk::Kind::secondary));
    const QString symbol = m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    const QPixmap glyph = SidebarGlyph::pixmap(symbol, 12, tint, devicePixelRatioF());
    // Without a glyph the button still shows its filled outline.
    if (glyph.isNull())
        return;
    // Sizes without the pixel ratio: at ratio 2, a pixmap 24 pixels wide counts as 12 and starts
    // at x = 6 in the 24-wide button.
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), glyph);
}
