/*
 * Presents one choice as a button made of three child labels. The layout places the labels and
 * sets the height, while painting here covers only the backing and the focus ring, which end up
 * under the labels because children are painted after their parent. The symbol is a pixmap in a
 * palette colour, so it is made again when the palette changes.
 */
#include "Views/Terminal/TerminalBindingOptionButton.h"

#include <QKeyEvent>

#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The glyph is smaller than its fixed column, so it is centred with 2 to spare on each side and
// titles line up from choice to choice.
constexpr int optionGlyphSize = 12;
constexpr int optionGlyphBox = 16;

} // namespace

TerminalBindingOptionButton::TerminalBindingOptionButton(const QString &symbol, const QString &title,
                                                         const QString &detail, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    // The button's own text is never set, as the labels hold it, so assistive tools have to be
    // given the name and the detail explicitly.
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_glyph = new QLabel(this);
    m_glyph->setFixedWidth(optionGlyphBox);
    m_glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title = SidebarText::label(title, SidebarText::Emphasis::primary,
                                 TerminalPanelFonts::font(font(), 12, QFont::Medium), this);
    m_detail = SidebarText::label(detail, SidebarText::Emphasis::secondary, TerminalPanelFonts::font(font(), 11), this);
    m_detail->setWordWrap(true);
    // The labels only draw: every click lands on the button.
    for (QLabel *label : {m_glyph, m_title, m_detail})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // Top alignment keeps the glyph beside the title when the detail wraps onto more lines.
    row->addWidget(m_glyph, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    tintSymbol();
}

QString TerminalBindingOptionButton::title() const { return m_title->text(); }
QString TerminalBindingOptionButton::detail() const { return m_detail->text(); }

void TerminalBindingOptionButton::tintSymbol()
{
    m_glyph->setPixmap(SidebarGlyph::pixmap(m_symbol, optionGlyphSize, SidebarGlyph::secondary(palette()),
                                            devicePixelRatioF()));
}

void TerminalBindingOptionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintSymbol();
}

void TerminalBindingOptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backing = palette().color(QPalette::WindowText);
    // Pressed is tested before hovered, because a button held down by the mouse is usually under
    // it as well. The tint is the text colour at low opacity, so it shows on light and dark
    // palettes alike.
    backing.setAlphaF(isDown() ? 0.14 : underMouse() ? 0.10 : 0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backing);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is inset by half the 1.5 width; otherwise
        // the outer half of the ring would be clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    }
}

void TerminalBindingOptionButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the list.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
