#include "Views/Terminal/TerminalPaneContainer.h"

#include "Views/Terminal/TerminalContextMenu.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHash>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

namespace {

// Which container owns each terminal widget's place. An entry goes with its widget; a container
// that goes releases first, so no entry outlives its container.
QHash<const QWidget *, QPointer<TerminalPaneContainer>> &paneOwners()
{
    static QHash<const QWidget *, QPointer<TerminalPaneContainer>> owners;
    return owners;
}

void recordOwner(QWidget *terminal, TerminalPaneContainer *container)
{
    QHash<const QWidget *, QPointer<TerminalPaneContainer>> &owners = paneOwners();
    if (!owners.contains(terminal))
        QObject::connect(terminal, &QObject::destroyed, [terminal] { paneOwners().remove(terminal); });
    owners.insert(terminal, container);
}

} // namespace

TerminalPaneContainer::TerminalPaneContainer(QWidget *terminal, std::function<void()> onActivate, QWidget *parent)
    : QWidget(parent), m_terminal(terminal), m_onActivate(std::move(onActivate))
{
    if (terminal)
        recordOwner(terminal, this);
    claim(true);
}

TerminalPaneContainer::~TerminalPaneContainer()
{
    release();
}

void TerminalPaneContainer::setTerminal(QWidget *terminal, std::function<void()> onActivate)
{
    m_onActivate = std::move(onActivate);
    if (m_terminal != terminal) {
        if (m_terminal && m_terminal->parentWidget() == this)
            m_terminal->setParent(nullptr);
        m_terminal = terminal;
    }
    claim(true);
}

TerminalPaneContainer *TerminalPaneContainer::owner(const QWidget *terminal)
{
    return paneOwners().value(terminal);
}

void TerminalPaneContainer::claim(bool redrawing)
{
    QWidget *terminal = m_terminal;
    if (!terminal)
        return;
    TerminalPaneContainer *recorded = owner(terminal);
    if (recorded && recorded != this)
        return;
    if (terminal->parentWidget() != this) {
        terminal->setParent(this);
        watchPresses(*terminal);
        terminal->show();
        redrawing = true;
    }
    if (terminal->geometry() != rect())
        terminal->setGeometry(rect());
    else if (redrawing)
        terminal->update();
}

void TerminalPaneContainer::release()
{
    if (QWidget *terminal = m_terminal) {
        if (terminal->parentWidget() == this)
            terminal->setParent(nullptr);
        if (owner(terminal) == this)
            paneOwners().remove(terminal);
    }
    m_terminal = nullptr;
    m_onActivate = nullptr;
}

void TerminalPaneContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    claim(false);
}

void TerminalPaneContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    claim(true);
}

void TerminalPaneContainer::contextMenuEvent(QContextMenuEvent *event)
{
    QWidget *terminal = m_terminal;
    if (!terminal || terminal->parentWidget() != this) {
        event->ignore();
        return;
    }
    // Popped up rather than run: a choice that rebuilds the panel never deletes this container
    // while a menu loop of its own still runs.
    QMenu *menu = TerminalContextMenu::make(*terminal, this);
    if (m_menuItems)
        m_menuItems(*menu);
    menu->popup(event->globalPos());
    event->accept();
}

void TerminalPaneContainer::watchPresses(QObject &object)
{
    // The terminal's own children (its drawing surface) take presses too.
    object.installEventFilter(this);
    for (QObject *child : object.children())
        if (child->isWidgetType())
            watchPresses(*child);
}

bool TerminalPaneContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchPresses(*child);
    } else if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        // An older container whose terminal moved on keeps no say over it.
        const bool holds = m_terminal && m_terminal->parentWidget() == this;
        // One activation per press, though the press passes every widget it climbs through.
        if (holds && (button == Qt::LeftButton || button == Qt::RightButton) && !std::exchange(m_activationDue, true)) {
            // After the press: the terminal handles it first, then the pane takes the focus.
            QTimer::singleShot(0, this, [this] {
                m_activationDue = false;
                if (m_onActivate)
                    m_onActivate();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}
