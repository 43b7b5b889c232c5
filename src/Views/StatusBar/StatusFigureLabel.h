#pragma once

#include <QLabel>
#include <QRawFont>

#include <optional>

// A label for one of the status bar's figures (length, caret): a short line of Latin text that
// changes with every keystroke. It is drawn from the font's glyphs and kerned advances, looked
// up directly, rather than laid out and shaped anew at every repaint; text that needs real
// shaping (other scripts, missing glyphs) and any frame, margin or alignment but the default
// are painted by the label as usual. It fills its own background with the bar's colour, so that
// a new figure repaints the label alone and not the bar behind it.
class StatusFigureLabel final : public QLabel {
    Q_OBJECT

public:
    explicit StatusFigureLabel(QWidget *parent = nullptr);

    // Whether the current text and settings are drawn from glyphs directly.
    bool drawsGlyphsDirectly() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QRawFont &rawFont() const;

    mutable std::optional<QRawFont> m_rawFont;
};
