/*
 * Builds a bar of two step buttons, a position label and two merge buttons, and reports clicks as
 * signals without acting on them. It keeps no index of its own: the owner answers a step by
 * calling setPosition, which rewrites the label and decides which steps remain possible. Colours
 * are set once on the bar's palette, from which the label takes its own.
 */
#include "Views/DiffViewHeader.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

QToolButton *stepButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setToolTip(help);
    button->setAutoRaise(false);
    return button;
}

QPushButton *mergeButton(const QString &title, const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(Icons::icon(symbol), title, parent);
    button->setToolTip(help);
    QFont small = button->font();
    // Scaled from the button's own font, so it follows the application's size: 10 points become
    // 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    button->setFont(small);
    return button;
}

} // namespace

DiffViewHeader::DiffViewHeader(QWidget *parent)
    : QWidget(parent),
      m_up(stepButton(QStringLiteral("chevron.up"), QStringLiteral("The difference above"), this)),
      m_down(stepButton(QStringLiteral("chevron.down"), QStringLiteral("The difference below"), this)),
      m_position(new QLabel(this)),
      m_takeRight(mergeButton(QStringLiteral("Take right"), QStringLiteral("arrow.left"),
                              QStringLiteral("Replace this difference in the left file with the right file's version"), this)),
      m_takeLeft(mergeButton(QStringLiteral("Take left"), QStringLiteral("arrow.right"),
                             QStringLiteral("Replace this difference in the right file with the left file's version"), this))
{
    // Without this the Window colour set in applySettings would not be painted behind the buttons.
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    row->addWidget(m_up);
    row->addWidget(m_down);
    row->addWidget(m_position);
    // The stretch takes the spare width and pushes the merge buttons to the right edge.
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_takeRight);
    row->addWidget(m_takeLeft);

    QFont caption = m_position->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_position->setFont(caption);

    connect(m_up, &QToolButton::clicked, this, &DiffViewHeader::upRequested);
    connect(m_down, &QToolButton::clicked, this, &DiffViewHeader::downRequested);
    // The signal names the file that is changed, the caption the side that is taken: "Take right"
    // overwrites the left file and so sends "left". Swapping the two would merge the wrong way.
    connect(m_takeRight, &QPushButton::clicked, this, [this] { emit mergeRequested(QStringLiteral("left")); });
    connect(m_takeLeft, &QPushButton::clicked, this, [this] { emit mergeRequested(QStringLiteral("right")); });
    applySettings();
}

// With current 2 of 5 the label reads "Difference 3 of 5" and both buttons work; at 4 the down
// button is disabled, as 4 < 4 fails. A count of 0 with current 0 disables both.
void DiffViewHeader::setPosition(qsizetype current, qsizetype blockCount)
{
    m_position->setText(QStringLiteral("Difference %1 of %2").arg(current + 1).arg(blockCount));
    m_up->setEnabled(current >= 1);
    m_down->setEnabled(current < blockCount - 1);
}

QString DiffViewHeader::positionText() const
{
    return m_position->text();
}

void DiffViewHeader::applySettings()
{
    const Theme theme = AppSettings::shared().currentTheme();
    // Starts from the present palette, so roles not set here keep their colours.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.gutterBackground);
    QColor secondary = theme.foreground;
    secondary.setAlphaF(0.6f);
    colours.setColor(QPalette::WindowText, secondary);
    setPalette(colours);
}
