/*
 * Builds a tool button whose text and icon follow one terminal and whose menu is emptied and
 * filled again on each opening. A press pops the menu up, and its aboutToShow signal runs fill,
 * which reads the terminals, folders, panes and list setting as they stand at that moment. A
 * choice comes later than the filling, so the actions added here hold their terminal or document
 * by QPointer and check it again when triggered.
 */
#include "Views/Terminal/TerminalPickerMenu.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/Icons.h"
#include "Views/Terminal/TerminalArrangeItems.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QAction>
#include <QMenu>

namespace {

// A folder's terminal gets the folder glyph wherever it is shown; `documentSymbol` counts for the
// others only: "terminal" on the button, "doc.text" in the menu.
QString symbolFor(const TerminalSession &session, const QString &documentSymbol)
{
    return session.binding().isFolder() ? QStringLiteral("folder") : documentSymbol;
}

} // namespace

TerminalPickerMenu::TerminalPickerMenu(TerminalSession &session, Workspace &workspace, QWidget *parent)
    : QToolButton(parent), m_session(&session), m_workspace(workspace)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setToolTip(tr("Switch between terminals or start a new one"));
    // Scales the button's current font, so this belongs in the constructor: run a second time, it
    // would shrink the text again.
    setFont(TerminalPanelFonts::font(font(), 11, QFont::Medium));
    setIconSize(QSize(12, 12));
    // Popped up rather than run: a choice that rebuilds the panel then never deletes this button
    // while it waits in a menu loop of its own.
    auto *menu = new QMenu(this);
    // Clearing first keeps the items of the last opening from standing beside the new ones.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fill(*menu);
    });
    // popup() returns at once, while the menu is still open. The menu may then take the mouse
    // release, so the button is lifted by hand rather than left looking pressed.
    connect(this, &QToolButton::pressed, this, [this, menu] {
        menu->popup(mapToGlobal(rect().bottomLeft()));
        setDown(false);
    });
    connect(&session, &TerminalSession::nameChanged, this, &TerminalPickerMenu::refreshLabel);
    // Queued, so the label is read on a later turn, after the code that changed the binding has
    // returned.
    connect(&session, &TerminalSession::bindingChanged, this, &TerminalPickerMenu::refreshLabel, Qt::QueuedConnection);
    refreshLabel();
}

// Compares addresses, not names: two terminals with the same name still get only one tick between
// them.
QString TerminalPickerMenu::label(const TerminalSession &item, const TerminalSession &own)
{
    return (&item == &own ? QStringLiteral("✓ ") : QString()) + TerminalArrangeItems::numberedName(item);
}

void TerminalPickerMenu::refreshLabel()
{
    // The terminal can go before its button does; the button then keeps its last text and icon.
    if (!m_session)
        return;
    setText(TerminalArrangeItems::numberedName(*m_session));
    setIcon(Icons::glyph(symbolFor(*m_session, QStringLiteral("terminal"))));
}

// Only appends, so the caller empties `menu` first. Once the terminal is gone it adds nothing.
void TerminalPickerMenu::fill(QMenu &menu)
{
    if (!m_session)
        return;
    TerminalSession &session = *m_session;
    TerminalController &terminals = m_workspace.terminals();
    addTerminals(menu);
    menu.addSeparator();
    menu.addAction(tr("New Terminal…"), this, [this] { m_workspace.newTerminal(); });
    addSwitchToOrStart(menu);
    menu.addSeparator();
    // The split request names no terminal, so this pane has to be focused before it is made.
    QAction *split = menu.addAction(tr("Split This Terminal"), this, [this] {
        if (!m_session)
            return;
        m_workspace.terminals().focusPane(*m_session);
        m_workspace.terminals().requestSplitTerminal();
    });
    split->setEnabled(terminals.panes().canSplit());
    TerminalArrangeItems::fill(menu, session, m_workspace);
    menu.addAction(tr("Close This Terminal"), this, [this] {
        if (m_session)
            m_workspace.closeTerminal(*m_session);
    });
    menu.addSeparator();
    QAction *list = menu.addAction(tr("Show Terminal List"));
    list->setCheckable(true);
    // Set before `toggled` is connected: setChecked emits that signal, and filling the menu would
    // otherwise write the setting back.
    list->setChecked(m_workspace.chrome().showTerminalList());
    connect(list, &QAction::toggled, this, [this](bool shown) { m_workspace.chrome().setShowTerminalList(shown); });
}

void TerminalPickerMenu::addTerminals(QMenu &menu)
{
    menu.addSection(tr("Terminals"));
    for (TerminalSession *item : m_workspace.terminals().orderedSessions()) {
        QAction *action = menu.addAction(Icons::glyph(symbolFor(*item, QStringLiteral("doc.text"))), label(*item, *m_session));
        connect(action, &QAction::triggered, this, [this, item = QPointer<TerminalSession>(item)] {
            if (!item)
                return;
            m_workspace.terminals().select(*item);
            item->focus();
        });
    }
}

void TerminalPickerMenu::addSwitchToOrStart(QMenu &menu)
{
    TerminalController &terminals = m_workspace.terminals();
    EditorDocument *document = m_workspace.activeDocument();
    const QList<WorkspaceFolder> folders = terminals.availableFolders();
    if (!document && folders.isEmpty())
        return;
    menu.addSection(tr("Switch To or Start"));
    // Without a document the folder binding is a mere filler: `hasOwn` tests `document` first and
    // never compares it.
    const TerminalBinding documentBinding = document ? TerminalBinding::document(document->id()) : TerminalBinding::folder({});
    const bool hasOwn = document && std::any_of(terminals.openSessions().cbegin(), terminals.openSessions().cend(),
                                                [&](const TerminalSession *open) { return open->binding() == documentBinding; });
    // A document whose terminal is open already stands in the list of terminals above, so it is
    // not offered a second time.
    if (document && !hasOwn) {
        connect(menu.addAction(Icons::glyph(QStringLiteral("doc.text")), document->displayName()), &QAction::triggered, this,
                [this, document = QPointer<EditorDocument>(document)] {
                    if (!document)
                        return;
                    if (TerminalSession *started = m_workspace.terminals().startDocumentTerminal(*document, true, false))
                        started->focus();
                });
    }
    for (const WorkspaceFolder &folder : folders) {
        // `folder` is captured by value, as the local list it comes from is gone by the time an
        // item is chosen.
        connect(menu.addAction(Icons::glyph(QStringLiteral("folder")), folder.title()), &QAction::triggered, this,
                [this, folder] {
                    if (TerminalSession *started = m_workspace.terminals().startFolderTerminal(folder, false))
                        started->focus();
                });
    }
}
