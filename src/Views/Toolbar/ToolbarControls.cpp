#include "Views/Toolbar/ToolbarControls.h"

#include "Platform/Icons.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

namespace {

struct ToolbarControlsText {
    Q_DECLARE_TR_FUNCTIONS(EditorToolbar)
};

// The accent for a switch that is on; on a dark bar the plain accent sinks, a lighter one
// stays clear.
QColor accent(const QPalette &palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    return SidebarGlyph::isDark(palette) ? highlight.lighter(160) : highlight;
}

// A symbol drawn in one colour, made once: every rebuild of every window's toolbar draws the same
// few dozen, and drawing them means reading their pictures.
QIcon tinted(const QString &symbol, const QColor &ink, qreal ratio)
{
    static QHash<QString, QIcon> made;
    const QString key = symbol + u'|' + ink.name(QColor::HexArgb) + u'|' + QString::number(ratio);
    auto found = made.constFind(key);
    if (found == made.constEnd())
        found = made.insert(key, SidebarGlyph::icon(symbol, ToolbarControls::iconSize, ink, ratio));
    return *found;
}

QIcon glyph(const ToolbarAction &action, const QWidget &on)
{
    const QColor ink = action.isOn() ? accent(on.palette()) : SidebarGlyph::secondary(on.palette());
    return tinted(action.symbol, ink, on.devicePixelRatioF());
}

// What every control of an action has: its icon, help tag, accessible name and enabled state;
// none takes the keyboard from the text.
QToolButton *made(const ToolbarAction &action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(action.id);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(ToolbarControls::iconSize, ToolbarControls::iconSize));
    button->setFixedSize(ToolbarControls::buttonSize, ToolbarControls::buttonSize);
    button->setIcon(glyph(action, *button));
    button->setToolTip(ToolbarControls::elided(action.helpText()));
    button->setAccessibleName(action.title);
    button->setEnabled(action.isEnabled);
    return button;
}

// A click runs the action; a switch shows the state the action knew until the toolbar is
// rebuilt from what the click changed.
void performOnClick(QToolButton &button, const ToolbarAction &action)
{
    QObject::connect(&button, &QToolButton::clicked, &button,
                     [button = &button, isOn = action.isOn(), perform = action.perform] {
                         if (button->isCheckable())
                             button->setChecked(isOn);
                         if (perform)
                             perform();
                     });
}

} // namespace

namespace ToolbarControls {

QWidget *control(const ToolbarAction &action, QWidget *parent)
{
    switch (action.kind.kind) {
    case ToolbarAction::Kind::choice:
        return choiceMenu(action, parent);
    case ToolbarAction::Kind::share:
        return shareButton(action, parent);
    case ToolbarAction::Kind::toggle:
    case ToolbarAction::Kind::command:
        return action.label ? prominentButton(action, *action.label, parent) : button(action, parent);
    }
    return button(action, parent);
}

QToolButton *button(const ToolbarAction &action, QWidget *parent)
{
    QToolButton *button = made(action, parent);
    if (action.kind.kind == ToolbarAction::Kind::toggle) {
        // Checked while on: drawn pressed, and told to accessibility as selected.
        button->setCheckable(true);
        button->setChecked(action.isOn());
    }
    performOnClick(*button, action);
    return button;
}

QToolButton *prominentButton(const ToolbarAction &action, const QString &label, QWidget *parent)
{
    QToolButton *button = made(action, parent);
    button->setAutoRaise(false);
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(label);
    QFont font = button->font();
    font.setWeight(QFont::Medium);
    button->setFont(font);
    const QPalette &palette = button->palette();
    const QColor ink = palette.color(QPalette::HighlightedText);
    button->setIcon(tinted(action.symbol, ink, button->devicePixelRatioF()));
    // Filled with the accent, greyed while it waits (checking, installing).
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 5px;"
                                         " padding: 0px 7px 0px 5px; }"
                                         "QToolButton:hover { background: %3; }"
                                         "QToolButton:disabled { background: %4; color: %5; }")
                              .arg(palette.color(QPalette::Highlight).name(), ink.name(),
                                   palette.color(QPalette::Highlight).darker(115).name(),
                                   palette.color(QPalette::Mid).name(), palette.color(QPalette::Window).name()));
    button->adjustSize();
    button->setFixedWidth(button->sizeHint().width());
    performOnClick(*button, action);
    return button;
}

QToolButton *choiceMenu(const ToolbarAction &action, QWidget *parent)
{
    QToolButton *button = made(action, parent);
    auto *menu = new QMenu(button);
    for (const ToolbarChoice &option : action.kind.options) {
        QAction *item = menu->addAction(Icons::icon(option.symbol), option.title);
        item->setCheckable(true);
        item->setChecked(option.id == action.kind.selected);
        // Choosing the option already checked runs it again, as any other.
        QObject::connect(item, &QAction::triggered, button, [perform = option.perform] {
            if (perform)
                perform();
        });
    }
    button->setMenu(menu);
    // A click runs the action, a press held (or the right button) opens the options.
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(button, &QWidget::customContextMenuRequested, button, [button] {
        if (button->isEnabled())
            button->showMenu();
    });
    performOnClick(*button, action);
    return button;
}

QToolButton *shareButton(const ToolbarAction &action, QWidget *parent)
{
    QToolButton *button = made(action, parent);
    button->setEnabled(true);
    // The desktop portal offers no sharing of text: the text goes to the clipboard, to be
    // pasted wherever it is to be shared.
    QObject::connect(button, &QToolButton::clicked, button, [button, text = action.kind.text] {
        QGuiApplication::clipboard()->setText(text);
        QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), sharedMessage(), button);
    });
    return button;
}

QWidget *row(const ToolbarGroup &group, int padding, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(group.id + u"Group"_qs);
    row->setAccessibleName(group.name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->setSpacing(spacing);
    for (const ToolbarAction &action : group.actions)
        layout->addWidget(control(action, row), 0, Qt::AlignVCenter);
    return row;
}

QString elided(const QString &text)
{
    if (text.size() <= helpTextLimit)
        return text;
    qsizetype kept = helpTextLimit - 1;
    // Never half a character made of two code units.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + u'…';
}

QString tints(const QPalette &palette)
{
    return accent(palette).name(QColor::HexArgb) + SidebarGlyph::secondary(palette).name(QColor::HexArgb)
           + palette.color(QPalette::Highlight).name() + palette.color(QPalette::HighlightedText).name()
           + palette.color(QPalette::Mid).name() + palette.color(QPalette::Window).name();
}

QString sharedMessage()
{
    return ToolbarControlsText::tr("Copied a link to share Halvenor.");
}

} // namespace ToolbarControls
