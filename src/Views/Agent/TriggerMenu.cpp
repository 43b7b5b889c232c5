/*
 * Draws the bolt button and fills its menu from the window's AgentTriggers, keeping no copy of
 * their values. Choosing an item calls a setter on the triggers, and their changed signal runs
 * refresh(), which sets the icon and the help text anew. The menu is made from scratch each time
 * it is about to show. The triggers are held by a guarded pointer: once they are gone, the bolt
 * counts as off and the menu comes out empty.
 */
#include "Views/Agent/TriggerMenu.h"

#include "Core/Agent/AgentTriggers.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/HoverBacking.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int boltSide = 22;
constexpr int boltDotSize = 4;

QString trustTitle(AgentTrust trust)
{
    switch (trust) {
    case AgentTrust::readOnly:
        return TriggerMenu::tr("Read-Only");
    case AgentTrust::inherited:
        return TriggerMenu::tr("Claude Code's Own Rules");
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a new trust level lacks a title.
    return {};
}

QAction *toggleItem(QMenu &menu, const QString &title, bool on, std::function<void(bool)> set)
{
    QAction *action = menu.addAction(title);
    action->setCheckable(true);
    action->setChecked(on);
    // Connected after setChecked(), so that showing the current value does not write it back to
    // the triggers.
    QObject::connect(action, &QAction::toggled, &menu, std::move(set));
    return action;
}

QAction *choiceItem(QMenu &menu, QActionGroup &group, const QString &title, bool chosen, std::function<void()> choose)
{
    QAction *action = menu.addAction(title);
    action->setCheckable(true);
    action->setChecked(chosen);
    group.addAction(action);
    // Uses triggered rather than toggled, because picking one choice also unchecks the previous
    // one in the group, and that must not call its handler.
    QObject::connect(action, &QAction::triggered, &menu, std::move(choose));
    return action;
}

} // namespace

TriggerMenu::TriggerMenu(AgentTriggers &triggers, QWidget *parent)
    : QToolButton(parent), m_triggers(&triggers), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("triggerMenu"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(boltSide, boltSide);
    setIconSize(QSize(glyphSize, glyphSize));
    setPopupMode(QToolButton::InstantPopup);
    // A menu button without the arrow.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &TriggerMenu::rebuildMenu);
    connect(&triggers, &AgentTriggers::changed, this, &TriggerMenu::refresh);
    refresh();
}

bool TriggerMenu::anyTriggerOn() const
{
    if (!m_triggers)
        return false;
    const AgentTriggerSettings settings = m_triggers->settings();
    // A timer of 15 minutes alone counts as on, 0 means no timer. Starting with the window is left
    // out, as showsDot() covers it.
    return settings.onSave || settings.onOpen || settings.intervalMinutes > 0;
}

bool TriggerMenu::showsDot() const
{
    // The dot gives way to the filled bolt: with both autostart and a trigger on, only the bolt
    // tells.
    return m_triggers && m_triggers->autostart() && !anyTriggerOn();
}

QString TriggerMenu::symbol() const
{
    return anyTriggerOn() ? QStringLiteral("bolt.fill") : QStringLiteral("bolt");
}

QColor TriggerMenu::tintColour() const
{
    return anyTriggerOn() ? palette().color(QPalette::Highlight)
                          : AgentViewText::colour(*this, AgentViewText::Emphasis::secondary);
}

// The tint is drawn into the icon, so this runs again when the palette changes. The dot is no part
// of the icon; update() has it redrawn when only autostart has changed.
void TriggerMenu::refresh()
{
    const QString help = anyTriggerOn() ? tr("Claude starts a turn on its own — choose when")
                                        : tr("Let Claude start a turn on its own");
    setToolTip(help);
    setAccessibleName(help);
    setIcon(SidebarGlyph::icon(symbol(), glyphSize, tintColour(), devicePixelRatioF()));
    update();
}

void TriggerMenu::rebuildMenu()
{
    m_menu->clear();
    // QMenu::clear() removes the actions but leaves the groups and the submenu, which are children
    // of the menu in their own right. Without these loops two groups and a submenu would be added
    // at each showing.
    for (QActionGroup *group : m_menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete group;
    for (QMenu *submenu : m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        delete submenu;
    if (!m_triggers)
        return;
    // Each handler holds its own guarded copy and checks it when called, since the triggers may go
    // while the menu is still there.
    const QPointer<AgentTriggers> triggers = m_triggers;

    m_menu->addSection(tr("Start a turn"));
    toggleItem(*m_menu, tr("After I Save a File"), triggers->onSave(), [triggers](bool on) {
        if (triggers)
            triggers->setOnSave(on);
    });
    toggleItem(*m_menu, tr("After I Open a File"), triggers->onOpen(), [triggers](bool on) {
        if (triggers)
            triggers->setOnOpen(on);
    });
    QMenu *timer = m_menu->addMenu(tr("On a Timer"));
    // A child of the main menu, not of the submenu, so the loop above finds it next time.
    auto *minutes = new QActionGroup(m_menu);
    // Capturing by reference works because this helper is called only inside the function. The
    // handler it passes on lives longer, so it captures by value.
    const auto chooseMinutes = [&](const QString &title, int value) {
        choiceItem(*timer, *minutes, title, triggers->intervalMinutes() == value, [triggers, value] {
            if (triggers)
                triggers->setIntervalMinutes(value);
        });
    };
    chooseMinutes(tr("Off"), 0);
    // An interval that is not among the choices, such as 20, leaves all the entries unchecked.
    for (const int value : timerChoices)
        chooseMinutes(tr("Every %1 Minutes").arg(value), value);

    m_menu->addSection(tr("Start Claude"));
    toggleItem(*m_menu, tr("When This Window Opens"), triggers->autostart(), [triggers](bool on) {
        if (triggers)
            triggers->setAutostart(on);
    });

    m_menu->addSection(tr("In This Window, Claude May"));
    auto *trusts = new QActionGroup(m_menu);
    const std::optional<AgentTrust> current = triggers->trustOverride();
    choiceItem(*m_menu, *trusts, tr("Follow Preferences"), !current, [triggers] {
        if (triggers)
            triggers->setTrustOverride(std::nullopt);
    });
    m_menu->addSeparator();
    // An empty override equals no trust level, so with "Follow Preferences" chosen none of these
    // is checked. They share its group, which keeps the choice exclusive across the separator.
    for (const AgentTrust trust : AgentTrusts::allCases)
        choiceItem(*m_menu, *trusts, trustTitle(trust), current == trust, [triggers, trust] {
            if (triggers)
                triggers->setTrustOverride(trust);
        });
}

void TriggerMenu::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Replaces the tool button's own painting: the hover backing goes first, then the symbol, then the
// dot on top.
void TriggerMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    HoverBacking::paint(painter, *this);
    const QRect area((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    icon().paint(&painter, area, Qt::AlignCenter, QIcon::Normal);
    if (showsDot()) {
        // Over the symbol's bottom-trailing corner, a point right and down of it.
        const QPointF corner(area.right() + 1 + 1, area.bottom() + 1 + 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        // In a button of 22 the symbol covers pixels 4 to 17, which puts the corner at 19 and the
        // dot from 17 to 21, still inside the button.
        painter.drawEllipse(QRectF(corner.x() - boltDotSize / 2.0, corner.y() - boltDotSize / 2.0, boltDotSize, boltDotSize));
    }
}
