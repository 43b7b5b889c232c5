#pragma once

#include "Views/Tabs/TabGlyph.h"

#include <QAbstractButton>
#include <QColor>

// A flat button that shows one drawn mark: the close cross, the unsaved dot, the new-file plus
// or the bookmark page of a tab. Under the pointer it shows a faint rounded backing, as the
// desktop's flat buttons do. Its whole frame takes clicks.
class TabGlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    // `glyphSize` is the mark's size in pixels inside the button's fixed `size`.
    TabGlyphButton(TabGlyph::Kind glyph, QSize size, qreal glyphSize, QWidget *parent = nullptr);

    TabGlyph::Kind glyph() const { return m_glyph; }
    void setGlyph(TabGlyph::Kind glyph);
    void setColour(const QColor &colour);
    // 0 hides the mark (the button still takes clicks), 1 shows it fully.
    qreal markOpacity() const { return m_opacity; }
    void setMarkOpacity(qreal opacity);
    void setHoverBacking(bool shows) { m_hoverBacking = shows; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TabGlyph::Kind m_glyph;
    QSize m_size;
    qreal m_glyphSize;
    QColor m_colour;
    qreal m_opacity = 1;
    bool m_hoverBacking = true;
};
