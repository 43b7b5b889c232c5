/*
 * Supplies the fonts, colours and small widgets that the agent's views share. An Emphasis is
 * turned into a colour from a widget's current palette by colour(). The label and symbolRow
 * functions take a finished colour and set up nothing to renew it, while tint attaches a LabelTint
 * that works the colour out again when the palette or the parent changes.
 */
#include "Views/Agent/AgentViewText.h"

#include "Views/Preview/PreviewTextLabel.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include "Core/Preview/PreviewText.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>

namespace {

// Paints a label again in its colour when the palette it inherits changes.
class LabelTint : public QObject {
public:
    // The label is the parent of this object, so the two are destroyed together and the reference
    // stays valid for as long as events can arrive.
    LabelTint(QLabel &label, AgentViewText::Emphasis emphasis, QString symbol, int size)
        : QObject(&label), m_label(label), m_emphasis(emphasis), m_symbol(std::move(symbol)), m_size(size)
    {
        label.installEventFilter(this);
        apply();
    }

    void apply()
    {
        // The parent's palette is read because the label's own WindowText is overwritten below.
        // That change sends the label a PaletteChange and leads back here, where the same colour
        // comes out again and the palette settles.
        const QWidget *from = m_label.parentWidget() ? m_label.parentWidget() : &m_label;
        const QColor colour = AgentViewText::colour(*from, m_emphasis);
        if (!m_symbol.isEmpty()) {
            m_label.setPixmap(SidebarGlyph::pixmap(m_symbol, m_size, colour, m_label.devicePixelRatioF()));
            return;
        }
        QPalette palette = m_label.palette();
        palette.setColor(QPalette::WindowText, colour);
        m_label.setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ParentChange matters for a label tinted before it is put in a layout: until then its own
        // palette is the source.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel &m_label;
    const AgentViewText::Emphasis m_emphasis;
    const QString m_symbol;
    const int m_size;
};

} // namespace

namespace AgentViewText {

QFont caption(const QFont &base) { return SidebarText::caption(base); }

QFont callout(const QFont &base)
{
    QFont font = base;
    // A 13 point base gives 12.22 points. The base has to be sized in points, as a font set in
    // pixels reports -1.
    font.setPointSizeF(base.pointSizeF() * 0.94);
    return font;
}

QFont monospaced(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(size);
    font.setWeight(QFont::Normal);
    return font;
}

bool isDark(const QWidget &widget) { return SidebarGlyph::isDark(widget.palette()); }

QColor colour(const QWidget &widget, Emphasis emphasis)
{
    const QPalette &palette = widget.palette();
    switch (emphasis) {
    case Emphasis::primary:
        return SidebarGlyph::primary(palette);
    case Emphasis::secondary:
        return SidebarGlyph::secondary(palette);
    case Emphasis::tertiary:
        return SidebarGlyph::tertiary(palette);
    case Emphasis::attention:
        return StatusBarStyle::attention(palette);
    }
    // Reached just for a value outside the enumeration; the result is then an invalid colour.
    return {};
}

PreviewStyle replyStyle(bool dark)
{
    PreviewStyle style;
    style.theme = dark ? Theme::defaultDark() : Theme::defaultLight();
    style.bodySize = 12;
    style.codeFont = monospaced(11);
    return style;
}

PreviewTextLabel *label(const QString &text, const QFont &font, const QColor &colour, bool selectable)
{
    // Through the preview's own text builder: the characters go in as they are.
    auto *label = new PreviewTextLabel(
        PreviewText::attributed({PreviewSpan::plain(text)}, replyStyle(false), font, false, colour));
    label->setSelectable(selectable);
    return label;
}

QWidget *symbolRow(const QString &symbol, QWidget *text, const QFont &font, const QColor &colour)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("symbol:") + symbol);
    const int size = QFontMetrics(font).height();
    icon->setPixmap(SidebarGlyph::pixmap(symbol, size, colour, row->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    // Aligned to the top, the symbol stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

void tint(QLabel &label, Emphasis emphasis, const QString &symbol, int symbolSize)
{
    // Owned by the label through the QObject parent. Each call adds another event filter, so tint
    // a label once.
    new LabelTint(label, emphasis, symbol, symbolSize);
}

} // namespace AgentViewText
