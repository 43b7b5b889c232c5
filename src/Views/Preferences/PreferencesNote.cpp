/*
 * Shows text in a colour mixed from the surrounding palette, and mixes it again when the palette
 * or the parent changes.
 */
#include "Views/Preferences/PreferencesNote.h"

#include <QApplication>
#include <QEvent>

PreferencesNote::PreferencesNote(const QString &text, double share, double scale, QWidget *parent)
    : QLabel(text, parent), m_share(share)
{
    setWordWrap(true);
    // Shown as written: a backquote or an asterisk in a note is part of its words.
    setTextFormat(Qt::PlainText);
    QFont smaller = font();
    smaller.setPointSizeF(smaller.pointSizeF() * scale);
    setFont(smaller);
    recolour();
}

QColor PreferencesNote::mixed(const QPalette &palette, double share)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor ground = palette.color(QPalette::Window);
    // A linear blend for each channel: black text on white at a share of 0.68 gives 0 * 0.68 + 1 *
    // 0.32 = 0.32, a dark grey.
    const auto mix = [share](double front, double back) { return float(front * share + back * (1 - share)); };
    return QColor::fromRgbF(mix(text.redF(), ground.redF()), mix(text.greenF(), ground.greenF()),
                            mix(text.blueF(), ground.blueF()));
}

void PreferencesNote::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolour();
}

void PreferencesNote::recolour()
{
    // setPalette() below raises a palette change that leads back here; the flag ends that loop.
    if (m_isRecolouring)
        return;
    m_isRecolouring = true;
    // The note's own text colour is already mixed, so mixing from it would fade the text further
    // each time.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette own = palette();
    own.setColor(QPalette::WindowText, mixed(inherited, m_share));
    setPalette(own);
    m_isRecolouring = false;
}
