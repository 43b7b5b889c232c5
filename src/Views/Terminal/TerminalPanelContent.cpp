#include "Views/Terminal/TerminalPanelContent.h"

#include "Core/Appearance/Theme.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Terminal/ActiveDocumentChanges.h"
#include "Views/Terminal/ClaudeCodeSetupBanner.h"
#include "Views/Terminal/TerminalBindingChooser.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalBindingOptions.h"
#include "Views/Terminal/TerminalListResizeHandle.h"
#include "Views/Terminal/TerminalListView.h"
#include "Views/Terminal/TerminalPaneView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QUuid TerminalPanelContent::chooserID = QUuid::createUuid();

namespace {

QSplitter *paneSplitter(Qt::Orientation orientation, QWidget *parent)
{
    auto *splitter = new QSplitter(orientation, parent);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    return splitter;
}

} // namespace

TerminalPanelContent::TerminalPanelContent(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_listHandle(new TerminalListResizeHandle(workspace, this)),
      m_list(new TerminalListView(workspace, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_listHandle);
    row->addWidget(m_list);
    WindowChrome &chrome = workspace.chrome();
    connect(&chrome, &WindowChrome::showTerminalListChanged, this, &TerminalPanelContent::refreshList);
    connect(&chrome, &WindowChrome::terminalListWidthChanged, this, &TerminalPanelContent::refreshList);
    setAutoFillBackground(true);
    const auto paintTheme = [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, AppSettings::shared().currentTheme().background);
        setPalette(colours);
    };
    paintTheme();
    connect(&AppSettings::shared(), &AppSettings::changed, this, paintTheme);
    connect(&workspace.terminals(), &TerminalController::changed, this, &TerminalPanelContent::refresh);
    connect(new ActiveDocumentChanges(workspace, this), &ActiveDocumentChanges::changed, this, [this] {
        if (m_wasShown)
            m_workspace.terminals().resolveSelection();
    });
    refresh();
}

void TerminalPanelContent::focusChooserWhenShown()
{
    m_chooserFocusDue = true;
    // After the change that brings the chooser, which the controller announces a turn later.
    QMetaObject::invokeMethod(this, &TerminalPanelContent::refresh, Qt::QueuedConnection);
}

TerminalPanes TerminalPanelContent::displayedPanes() const
{
    TerminalPanes panes = m_workspace.terminals().panes();
    if (m_workspace.terminals().isAskingForSplit() && panes.canSplit())
        panes.split(chooserID);
    return panes;
}

void TerminalPanelContent::refresh()
{
    // A hidden panel draws nothing: it catches up as it shows.
    if (!isVisible() && m_main) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const TerminalController &terminals = m_workspace.terminals();
    QString kind = QStringLiteral("panes");
    if (terminals.panes().ids().isEmpty())
        kind = QStringLiteral("first");
    else if (terminals.isAskingForNewTerminal())
        kind = QStringLiteral("additional");
    const TerminalPanes panes = kind == QStringLiteral("panes") ? displayedPanes() : TerminalPanes{};
    // The focused pane alone changing only moves the mark; anything else draws afresh. The
    // terminals themselves survive: their widgets move to the new panes.
    TerminalPanes unfocused = panes;
    unfocused.focused.reset();
    TerminalPanes drawnUnfocused = m_drawnPanes;
    drawnUnfocused.focused.reset();
    if (!m_main || kind != m_shownKind || unfocused != drawnUnfocused)
        rebuild(kind, panes);
    m_drawnPanes = panes;
    markFocus();
    refreshList();
    if (m_chooserFocusDue && isVisible()) {
        m_chooserFocusDue = false;
        focusChooser(QApplication::focusWidget());
    }
}

void TerminalPanelContent::refreshList()
{
    const bool shows = m_workspace.chrome().showTerminalList() && m_workspace.terminals().openSessions().size() > 1;
    m_listHandle->setVisible(shows);
    m_list->setVisible(shows);
    // As stored, since only a drag brings a stored width into its range; but never more than half
    // the panel, so that a damaged value cannot push the panes out.
    const double stored = m_workspace.chrome().terminalListWidth();
    const double widest = std::max(120.0, width() / 2.0);
    m_list->setFixedWidth(int(std::lround(std::isnan(stored) ? 120.0 : std::clamp(stored, 120.0, widest))));
}

TerminalListView *TerminalPanelContent::list() const
{
    return m_list->isVisibleTo(this) ? m_list : nullptr;
}

void TerminalPanelContent::rebuild(const QString &kind, const TerminalPanes &panes)
{
    // A chooser that stands where the keyboard was (a split asked for from a terminal) takes it.
    // Asked before the terminals move into the new panes, which takes the keyboard from them.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool keyboardWasHere = focused && isAncestorOf(focused);
    QWidget *replaced = m_main;
    if (kind == QStringLiteral("first"))
        m_main = watchCancel(new TerminalBindingChooser(TerminalBindingChooser::Kind::first, m_workspace, this));
    else if (kind == QStringLiteral("additional"))
        m_main = watchCancel(new TerminalBindingChooser(TerminalBindingChooser::Kind::additional, m_workspace, this));
    else
        m_main = makePanes(panes);
    static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_main, 1);
    m_shownKind = kind;
    // After the new panes took the terminals over.
    delete replaced;
    if (keyboardWasHere)
        focusChooser(focused);
}

namespace {

bool isInChooser(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const TerminalBindingChooser *>(widget))
            return true;
    return false;
}

} // namespace

void TerminalPanelContent::focusChooser(QWidget *focused)
{
    auto *chooser = qobject_cast<TerminalBindingChooser *>(m_main);
    if (!chooser && m_main)
        chooser = m_main->findChild<TerminalBindingChooser *>();
    if (!chooser)
        return;
    // A chooser that follows another keeps the first one's way back.
    if (focused && !isInChooser(focused))
        m_keyboardCameFrom = focused;
    chooser->options().takeKeyboard();
}

TerminalBindingChooser *TerminalPanelContent::watchCancel(TerminalBindingChooser *chooser)
{
    connect(chooser, &TerminalBindingChooser::cancelled, this, &TerminalPanelContent::giveKeyboardBack);
    return chooser;
}

void TerminalPanelContent::giveKeyboardBack()
{
    // After the panel has gone back to its terminals, which moves them into new panes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget *back = std::exchange(m_keyboardCameFrom, nullptr);
            // A terminal of the panel may be in a pane not shown yet; it takes the keyboard as
            // it shows.
            if (back && (back->isVisible() || isAncestorOf(back)))
                back->setFocus(Qt::OtherFocusReason);
            else
                m_workspace.focusEditor();
        },
        Qt::QueuedConnection);
}

QWidget *TerminalPanelContent::makePanes(const TerminalPanes &panes)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The set-up offer stands above the panes only, never over a chooser.
    auto *banner = new ClaudeCodeSetupBanner(m_workspace, holder);
    auto *divider = new QFrame(holder);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    const auto showOffer = [this, banner, divider] {
        banner->setVisible(m_workspace.offersClaudeCodeSetup());
        divider->setVisible(m_workspace.offersClaudeCodeSetup());
    };
    showOffer();
    connect(&m_workspace, &Workspace::offersClaudeCodeSetupChanged, banner, showOffer);
    column->addWidget(banner);
    column->addWidget(divider);
    const qsizetype count = panes.ids().size();
    if (panes.columns.size() == 1) {
        column->addWidget(makeColumn(panes.columns.first(), count > 1), 1);
    } else if (panes.columns.size() >= 2) {
        QSplitter *sides = paneSplitter(Qt::Horizontal, holder);
        sides->addWidget(makeColumn(panes.columns.at(0), true));
        sides->addWidget(makeColumn(panes.columns.at(1), true));
        column->addWidget(sides, 1);
    }
    return holder;
}

QWidget *TerminalPanelContent::makeColumn(const QList<QUuid> &ids, bool isSplit)
{
    if (ids.size() == 1)
        return makeSlot(ids.first(), isSplit);
    QSplitter *rows = paneSplitter(Qt::Vertical, this);
    rows->setMinimumWidth(TerminalPaneView::smallestSize.width());
    rows->addWidget(makeSlot(ids.at(0), true));
    rows->addWidget(makeSlot(ids.at(1), true));
    return rows;
}

QWidget *TerminalPanelContent::makeSlot(const QUuid &id, bool isSplit)
{
    if (id == chooserID) {
        auto *chooser = watchCancel(new TerminalBindingChooser(TerminalBindingChooser::Kind::split, m_workspace, this));
        chooser->setMinimumSize(TerminalPaneView::smallestSize);
        return chooser;
    }
    if (TerminalSession *session = m_workspace.terminals().session(id))
        return new TerminalPaneView(*session, isSplit, m_workspace, this);
    // A pane whose terminal is gone keeps its place empty, so that its neighbours stay put.
    auto *empty = new QWidget(this);
    empty->setMinimumSize(TerminalPaneView::smallestSize);
    return empty;
}

QList<TerminalPaneView *> TerminalPanelContent::paneViews() const
{
    // In the order drawn, column by column.
    const QList<TerminalPaneView *> found = m_main ? m_main->findChildren<TerminalPaneView *>() : QList<TerminalPaneView *>{};
    QList<TerminalPaneView *> ordered;
    for (const QUuid &id : m_drawnPanes.ids())
        for (TerminalPaneView *pane : found)
            if (pane->session() && pane->session()->id() == id)
                ordered << pane;
    return ordered;
}

void TerminalPanelContent::markFocus()
{
    // The controller's focus, not the drawn copy's: the split chooser's place is never marked.
    const std::optional<QUuid> focused = m_workspace.terminals().panes().focused;
    for (TerminalPaneView *pane : paneViews())
        pane->setFocused(pane->session() && focused == pane->session()->id());
}

void TerminalPanelContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshList();
}

void TerminalPanelContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale || m_chooserFocusDue)
        refresh();
    if (std::exchange(m_wasShown, true))
        return;
    m_workspace.terminals().resolveSelection();
    m_workspace.refreshClaudeCodeSetupOffer();
}
