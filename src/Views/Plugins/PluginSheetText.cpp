/*
 * Makes the labels, fonts, colours and tinted symbols of the plug-in sheets. A label gets its font
 * from textFont and its colour from the palette it has at that moment, so a colour is fixed until
 * setTone works it out again. The symbol name is kept as a property and the parts of a symbol
 * label carry object names, which is how setTone finds and redraws them later. Tinted symbols come
 * from one cache shared by all callers.
 */
#include "Views/Plugins/PluginSheetText.h"

#include "Platform/Icons.h"
#include "Views/ColourWithAlpha.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSizePolicy>

namespace PluginSheetText {

namespace {

// Sizes as fractions of the body font, after the desktop's own steps of 13, 11, 12, 10 and 9.5.
qreal scale(Size size)
{
    switch (size) {
    case Size::body:
    case Size::headline:
        return 1.0;
    case Size::subheadline:
        return 11.0 / 13.0;
    case Size::callout:
        return 12.0 / 13.0;
    case Size::caption:
        return 10.0 / 13.0;
    case Size::caption2:
        return 9.5 / 13.0;
    }
    return 1.0;
}


// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void paintText(QLabel &label, const QColor &colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

QPixmap symbolPixmap(const QString &symbol, const QColor &colour, int side, qreal ratio)
{
    // Drawn once per symbol, colour and size: a sheet of hundreds of rows asks for the same few.
    static QHash<QString, QPixmap> drawn;
    // The alpha is part of the key because the secondary and tertiary tones can differ in nothing
    // else. The ratio is there so that screens of different density do not share a drawing.
    const QString key = symbol + u'|' + colour.name(QColor::HexArgb) + u'|' + QString::number(side) + u'|'
                        + QString::number(ratio);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    QPixmap pixmap = Icons::glyph(symbol).pixmap(QSize(side, side), ratio);
    QPainter painter(&pixmap);
    // SourceIn keeps the glyph's coverage and replaces its colour, so the fill tints the shape and
    // leaves the background clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    // Painting ends before the pixmap is shared with the cache.
    painter.end();
    drawn.insert(key, pixmap);
    return pixmap;
}

QFont textFont(const QFont &base, Size size, bool medium)
{
    QFont made = base;
    // A font set in pixels reports a point size of -1 and is scaled in pixels instead, rounded
    // down and held to at least 8: 12 pixels at caption2 is 8.77, so 8, and 10 pixels is 7.3,
    // raised to 8.
    if (base.pointSizeF() > 0)
        made.setPointSizeF(base.pointSizeF() * scale(size));
    else
        made.setPixelSize(std::max(8, int(base.pixelSize() * scale(size))));
    // A headline is bold whatever `medium` says.
    if (size == Size::headline)
        made.setWeight(QFont::Bold);
    else if (medium)
        made.setWeight(QFont::Medium);
    return made;
}

QColor colour(const QPalette &palette, Tone tone)
{
    const QColor text = palette.color(QPalette::WindowText);
    // Lightness runs from 0 to 255, so a window darker than the middle takes the brighter signal
    // colours.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (tone) {
    case Tone::primary:
        return text;
    case Tone::secondary:
        return withAlpha(text, 0.62);
    case Tone::tertiary:
        return withAlpha(text, 0.45);
    case Tone::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xC9, 0x6A, 0x00);
    case Tone::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x24, 0x8A, 0x3D);
    case Tone::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15);
    case Tone::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x64, 0xD2);
    }
    return text;
}

QLabel *label(const QString &text, Size size, Tone tone, bool medium)
{
    auto *made = new QLabel(text);
    made->setTextFormat(Qt::PlainText);
    made->setFont(textFont(made->font(), size, medium));
    made->setProperty("tone", int(tone));
    paintText(*made, colour(made->palette(), tone));
    return made;
}

QLabel *wrapping(const QString &text, Size size, Tone tone)
{
    QLabel *made = label(text, size, tone);
    made->setWordWrap(true);
    // The width is the sheet's; the height whatever the lines need.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    made->setSizePolicy(policy);
    made->setMinimumWidth(0);
    return made;
}

QWidget *symbolLabel(const QString &symbol, const QString &text, Size size, Tone tone)
{
    auto *made = new QWidget;
    made->setProperty("tone", int(tone));
    made->setProperty("symbol", symbol);
    auto *row = new QHBoxLayout(made);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("symbol"));
    QLabel *words = label(text, size, tone);
    words->setObjectName(QStringLiteral("text"));
    // The symbol is as tall as a line of its text, so it follows the font size.
    const int side = words->fontMetrics().height();
    icon->setPixmap(symbolPixmap(symbol, colour(made->palette(), tone), side, made->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(words, 1);
    return made;
}

QString oneLine(const QString &text, qsizetype limit)
{
    // Cutting first keeps the loop to at most limit + 1 characters, the extra one being the
    // ellipsis. Each break character is replaced singly, so "a\r\nb" gets two spaces.
    QString line = text.size() > limit ? text.left(limit) + u'…' : text;
    for (QChar &character : line)
        if (character == u'\n' || character == u'\r' || character == QChar::LineSeparator || character == QChar::ParagraphSeparator)
            character = u' ';
    return line;
}

void setTone(QWidget &widget, Tone tone)
{
    widget.setProperty("tone", int(tone));
    const QColor painted = colour(widget.palette(), tone);
    // A plain label is painted directly; anything else is taken for a symbolLabel and its parts
    // are looked up by name.
    if (auto *text = qobject_cast<QLabel *>(&widget)) {
        paintText(*text, painted);
        return;
    }
    auto *words = widget.findChild<QLabel *>(QStringLiteral("text"));
    if (words)
        paintText(*words, painted);
    // The text label is needed as well, since its line height gives the symbol's size.
    if (auto *icon = widget.findChild<QLabel *>(QStringLiteral("symbol")); icon && words)
        icon->setPixmap(symbolPixmap(widget.property("symbol").toString(), painted, words->fontMetrics().height(),
                                     widget.devicePixelRatioF()));
}

} // namespace PluginSheetText
