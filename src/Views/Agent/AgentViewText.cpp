#include "Views/Agent/AgentViewText.h"

#include "Views/Preview/PreviewTextLabel.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include "Core/Preview/PreviewText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>

namespace AgentViewText {

QFont caption(const QFont &base) { return SidebarText::caption(base); }

QFont callout(const QFont &base)
{
    QFont font = base;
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
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace AgentViewText
