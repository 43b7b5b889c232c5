/*
 * Stacks an optional caption over a sideways scroller with the code, paints a rounded surface
 * behind them and floats a copy button above. The button is in no layout, so `resizeEvent` places
 * it. Enter and leave events both go through `setHovering`, which keeps the flag and the button's
 * visibility in step.
 */
#include "Views/Preview/PreviewCodeBlockView.h"

#include "Views/Preview/PreviewCopyBlockButton.h"
#include "Views/Preview/PreviewSideScroller.h"
#include "Views/Preview/PreviewTextLabel.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

std::unique_ptr<QTextDocument> codeDocument(const QString &text, const PreviewStyle &style)
{
    auto document = std::make_unique<QTextDocument>();
    // The inserted format covers the text itself; the default font also gives an empty document
    // the height of a code line.
    document->setDefaultFont(style.codeFont);
    QTextCharFormat format;
    format.setFont(style.codeFont);
    format.setForeground(style.theme.foreground);
    QTextCursor(document.get()).insertText(text, format);
    return document;
}

QLabel *codeCaption(const QString &language, const PreviewStyle &style)
{
    auto *caption = new QLabel(language);
    // Plain text keeps a language name that looks like markup from being rendered as rich text.
    caption->setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Two points under the body size, but at least 6: a body of 13 gives 11, a body of 7 gives 6.
    font.setPointSizeF(std::max<qreal>(style.bodySize - 2, 6));
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, style.color(PreviewInk::named(PreviewInk::Kind::secondary)));
    caption->setPalette(palette);
    caption->setContentsMargins(10, 6, 10, 0);
    return caption;
}

} // namespace

PreviewCodeBlockView::PreviewCodeBlockView(const QString &text, const std::optional<QString> &language,
                                           const PreviewStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (language)
        column->addWidget(codeCaption(*language, style));

    auto *padded = new QWidget;
    auto *padding = new QVBoxLayout(padded);
    padding->setContentsMargins(10, 8, 10, 8);
    m_code = new PreviewTextLabel(codeDocument(text, style));
    m_code->setWraps(false);
    padding->addWidget(m_code);
    m_area = new PreviewSideScroller(padded);
    column->addWidget(m_area);

    // The function holds its own copy of the text, so it does not depend on the label.
    m_copyButton = new PreviewCopyBlockButton([text] { return text; }, QStringLiteral("Copy code"), style, this);
    m_copyButton->hide();
}

void PreviewCodeBlockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(surface, m_style.color(PreviewInk::named(PreviewInk::Kind::surface)));
}

void PreviewCodeBlockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rectangle is worked out for left-to-right and then mirrored if needed: in a block 300
    // wide, a button 24 wide starts at 272, or at 4 in a right-to-left layout.
    const QRect corner(QPoint(width() - 4 - m_copyButton->width(), 4), m_copyButton->size());
    m_copyButton->setGeometry(QStyle::visualRect(layoutDirection(), rect(), corner));
    m_copyButton->raise();
}

void PreviewCodeBlockView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

// Moving onto the button sends no leave event here, since it is a child, so it does not vanish
// under the pointer.
void PreviewCodeBlockView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PreviewCodeBlockView::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_copyButton->setVisible(hovering);
}
