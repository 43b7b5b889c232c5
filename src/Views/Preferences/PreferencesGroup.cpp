/*
 * Lays rows out in one column and paints a rounded panel behind them. A plain text label becomes a
 * QLabel and goes through the widget overload, where a stretch pushes label and control to
 * opposite ends. The note makers only build a text, which has no parent until the caller adds it
 * to a layout.
 */
#include "Views/Preferences/PreferencesGroup.h"

#include "Views/Preferences/PreferencesNote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The callout font is a little smaller than the body text.
constexpr double calloutScale = 0.9;

} // namespace

PreferencesGroup::PreferencesGroup(QWidget *parent) : QFrame(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(8);
}

void PreferencesGroup::addRow(const QString &label, QWidget *control)
{
    auto *title = new QLabel(label);
    title->setBuddy(control);
    addRow(title, control);
}

void PreferencesGroup::addRow(QWidget *label, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(control);
    m_rows->addLayout(row);
}

void PreferencesGroup::addWidget(QWidget *widget)
{
    m_rows->addWidget(widget);
}

QLabel *PreferencesGroup::footnote(const QString &text)
{
    return new PreferencesNote(text, 0.68, calloutScale);
}

QLabel *PreferencesGroup::quietNote(const QString &text)
{
    return new PreferencesNote(text, 0.48, calloutScale);
}

QLabel *PreferencesGroup::secondary(const QString &text)
{
    return new PreferencesNote(text, 0.68, 1.0);
}

void PreferencesGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor window = palette().color(QPalette::Window);
    painter.setPen(PreferencesNote::mixed(palette(), 0.14));
    painter.setBrush(dark ? window.lighter(125) : window.lighter(104));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole outline
    // inside the widget: a width of 100 is drawn from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
