/*
 * Paints a short label either from glyph indexes and advances or through QLabel, choosing anew at
 * each paint from the current text and settings. Both paths fill the background first. The raw
 * font they rely on is made at first use and dropped when the label's font changes.
 */
#include "Views/StatusBar/StatusFigureLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Scripts below this need no shaping beyond kerning: Latin, with its extensions.
constexpr char16_t simpleScriptEnd = 0x0250;

} // namespace

StatusFigureLabel::StatusFigureLabel(QWidget *parent)
    : QLabel(parent)
{
    // Qt no longer clears the area before a paint, so a path that skipped the fill would leave old
    // digits under new ones.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QRawFont &StatusFigureLabel::rawFont() const
{
    if (!m_rawFont)
        m_rawFont = QRawFont::fromFont(font());
    return *m_rawFont;
}

bool StatusFigureLabel::drawsGlyphsDirectly() const
{
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText && frameShape() == QFrame::NoFrame && margin() == 0 && indent() <= 0
                       && alignment() == (Qt::AlignLeft | Qt::AlignVCenter) && !wordWrap()
                       && layoutDirection() == Qt::LeftToRight;
    if (!plain || shown.isEmpty() || !rawFont().isValid())
        return false;
    // Control characters fall out as well as other scripts: a tab (0x09) lies below the space, a
    // Cyrillic letter (0x0410) above the limit, and either sends the whole text to QLabel.
    return std::all_of(shown.cbegin(), shown.cend(), [this](QChar c) {
        return c.unicode() >= u' ' && c.unicode() < simpleScriptEnd && rawFont().supportsCharacter(c);
    });
}

void StatusFigureLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsGlyphsDirectly()) {
        // The temporary painter ends with this statement; QLabel then opens its own, and a widget
        // can have only one active painter at a time.
        QPainter(this).fillRect(event->rect(), palette().brush(QPalette::Window));
        QLabel::paintEvent(event);
        return;
    }
    const QRawFont &font = rawFont();
    const QList<quint32> glyphs = font.glyphIndexesForString(text());
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // Where the label's own painting puts a line: centred by the font's height, from the left.
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(this->font());
    // The pen sits on the baseline: with an area 22 high, a font height of 14 and an ascent of 11
    // it is at y = 4 + 11 = 15.
    QPointF pen(area.left(), area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent());
    for (const QPointF &advance : advances) {
        positions.append(pen);
        // Each glyph is placed before the pen moves on, so advances of 7, 7 and 3 give offsets 0,
        // 7 and 14.
        pen.rx() += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Window));
    painter.setPen(palette().color(foregroundRole()));
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void StatusFigureLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_rawFont.reset();
}
