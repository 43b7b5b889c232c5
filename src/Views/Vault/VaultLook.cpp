/*
 * Makes the labels, buttons, lines and page frame that the vault's screens share. The functions
 * keep no state and do not call one another; the widgets constructed here belong to the `parent`
 * passed in. Text styles and the horizontal line come from the sidebar's helpers, so both parts of
 * the window change together.
 */
#include "Views/Vault/VaultLook.h"

#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"

#include <QFrame>
#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace VaultLook {

namespace {

constexpr int vaultPagePadding = 30;

} // namespace

QFont caption(const QFont &font)
{
    return SidebarText::caption(font);
}

QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *label = SidebarText::label(text, SidebarText::Emphasis::secondary, parent ? parent->font() : QFont(), parent);
    label->setWordWrap(true);
    return label;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // In proportion to the label's own font: 10 points become 14.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QPushButton *prominent(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setDefault(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                         " border: none; border-radius: 4px; padding: 5px 14px; }"
                                         "QPushButton:disabled { background: palette(mid); }"));
    return button;
}

QLabel *symbol(const QString &name, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const qreal ratio = label->devicePixelRatioF();
    label->setPixmap(SidebarGlyph::pixmap(name, size, label->palette().color(QPalette::Highlight), ratio));
    return label;
}

QProgressBar *busyIndicator(QWidget *parent)
{
    auto *indicator = new QProgressBar(parent);
    indicator->setObjectName(QStringLiteral("vaultBusyIndicator"));
    // A range of 0 to 0 makes Qt draw a moving bar instead of a share done, for work whose length
    // is not known.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(48, 8);
    return indicator;
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    if (orientation == Qt::Horizontal)
        return SidebarText::divider(parent);
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Takes over `column`, which must not be installed on a widget yet: `setLayout` moves the widgets
// already in it under `content`, whatever parent they were made with. The padding lies inside
// `maxWidth`, so 530 leaves 470 for the column.
QWidget *centredPage(QLayout *column, int maxWidth, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *content = new QWidget(page);
    column->setContentsMargins(vaultPagePadding, vaultPagePadding, vaultPagePadding, vaultPagePadding);
    content->setLayout(column);
    content->setMaximumWidth(maxWidth);
    // `Maximum` keeps the content from growing taller than its size hint, which leaves spare
    // height to the stretches above and below.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    // The large factor gives the content nearly all the width until it meets its maximum; the rest
    // is then split evenly. A page 1000 wide with a maximum of 530 leaves 235 on each side.
    across->addWidget(content, 1000);
    across->addStretch(1);
    auto *down = new QVBoxLayout(page);
    down->setContentsMargins(0, 0, 0, 0);
    down->addStretch(1);
    down->addLayout(across);
    down->addStretch(1);
    return page;
}

} // namespace VaultLook
