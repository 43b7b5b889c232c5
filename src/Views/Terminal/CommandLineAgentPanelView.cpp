/*
 * Switches between two stacked pages, a terminal and a chooser, according to whether the workspace
 * has a terminal for the agent. `refresh` makes that choice and runs at every workspace change, so
 * the buttons and choices merely ask the workspace to act and do not switch pages themselves. The
 * constructor builds both pages before its first `refresh`, which relies on their members.
 * Keyboard focus is handled apart: `takeKeyboard` records where it was and `giveKeyboardBack` uses
 * that record once.
 */
#include "Views/Terminal/CommandLineAgentPanelView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Terminal/ActiveDocumentChanges.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Terminal/TerminalArrangeItems.h"
#include "Views/Terminal/TerminalBindingChooser.h"
#include "Views/Terminal/TerminalBindingOptions.h"
#include "Views/Terminal/TerminalElidedLabel.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalHeaderView.h"
#include "Views/Terminal/TerminalPaneContainer.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QFrame *agentDivider(QWidget *parent)
{
    auto *divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    return divider;
}

} // namespace

CommandLineAgentPanelView::CommandLineAgentPanelView(Workspace &workspace, CommandLineAgent agent, QWidget *parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_agent(agent),
      m_pages(new QStackedLayout(this))
{
    // In the body: the pages set the members that point into them.
    m_terminalPage = makeTerminalPage();
    m_chooserPage = makeChooserPage();
    // The first page added becomes the current one, so a first `refresh` without a terminal sees
    // the chooser as coming up.
    m_pages->addWidget(m_terminalPage);
    m_pages->addWidget(m_chooserPage);
    connect(&workspace, &Workspace::changed, this, &CommandLineAgentPanelView::refresh);
    // Made after the connection above, so on a workspace change `refresh` runs first and the agent
    // is resolved after it. Until the panel has been shown once, a switch of document resolves
    // nothing.
    connect(new ActiveDocumentChanges(workspace, this), &ActiveDocumentChanges::changed, this, [this] {
        if (m_wasShown)
            m_workspace.resolveCommandLineAgent(m_agent);
    });
    refresh();
}

QString CommandLineAgentPanelView::name(CommandLineAgent agent)
{
    return agent == CommandLineAgent::claude ? QStringLiteral("Claude Code") : QStringLiteral("Codex");
}

QString CommandLineAgentPanelView::symbol(CommandLineAgent agent)
{
    return agent == CommandLineAgent::claude ? QStringLiteral("sparkle")
                                             : QStringLiteral("chevron.left.forwardslash.chevron.right");
}

// Builds the glyph and name that head both pages, and hands the name label back through
// `nameLabel`. Callers cast the row's layout to `QHBoxLayout` to add their own items, so it must
// stay one.
QWidget *CommandLineAgentPanelView::makeTitleRow(QWidget *parent, QLabel *&nameLabel)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(SidebarGlyph::pixmap(symbol(m_agent), 14, SidebarGlyph::secondary(palette()), devicePixelRatioF()));
    nameLabel = new QLabel(name(m_agent), row);
    QFont medium = nameLabel->font();
    medium.setWeight(QFont::Medium);
    nameLabel->setFont(medium);
    layout->addWidget(glyph);
    layout->addWidget(nameLabel);
    return row;
}

QWidget *CommandLineAgentPanelView::makeTerminalPage()
{
    auto *page = new QWidget(this);
    QLabel *agentName = nullptr;
    QWidget *header = makeTitleRow(page, agentName);
    auto *row = static_cast<QHBoxLayout *>(header->layout());
    m_bindingIcon = new QLabel(header);
    m_sessionName = new TerminalElidedLabel(Qt::ElideLeft, header);
    QPalette secondary = m_sessionName->palette();
    secondary.setColor(QPalette::WindowText, SidebarGlyph::secondary(secondary));
    m_sessionName->setPalette(secondary);
    row->addWidget(m_bindingIcon);
    // The session's name takes the spare width and is shortened on the left, which keeps its end
    // readable.
    row->addWidget(m_sessionName, 1);
    row->addSpacing(4);
    row->addWidget(new TerminalHeaderButton(QStringLiteral("arrow.left.arrow.right"),
                                            tr("Start %1 on a different file or folder").arg(name(m_agent)), false,
                                            [this] { m_workspace.askWhatCommandLineAgentIsAbout(m_agent); }, header));
    row->addWidget(new TerminalHeaderButton(QStringLiteral("arrow.clockwise"), tr("Start %1 again").arg(name(m_agent)), false,
                                            [this] {
                                                // The terminal is looked up at the click, as it may
                                                // have been replaced or closed since the button was
                                                // made.
                                                if (TerminalSession *session = m_workspace.commandLineAgentTerminal(m_agent))
                                                    m_workspace.terminals().restart(*session);
                                            },
                                            header));
    // Starts out empty; `refresh` gives it the session's view.
    m_host = new TerminalPaneContainer(nullptr, {}, page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(agentDivider(page));
    column->addWidget(m_host, 1);
    return page;
}

QWidget *CommandLineAgentPanelView::makeChooserPage()
{
    auto *page = new QWidget(this);
    QLabel *titleLabel = nullptr;
    QWidget *title = makeTitleRow(page, titleLabel);
    static_cast<QHBoxLayout *>(title->layout())->addStretch(1);
    const QString agentName = name(m_agent);
    TerminalBindingOptions::Texts texts;
    texts.prompt = tr("What should %1 be about?").arg(agentName);
    texts.documentDetail = tr("Starts in this file’s folder and hands %1 the file as its reference.").arg(agentName);
    // A function rather than a text, because the sentence names the folder of each choice.
    texts.folderDetail = [](const WorkspaceFolder &folder) {
        return tr("Starts in %1 and works across the whole project.").arg(TerminalBindingChooser::shortPath(folder.url));
    };
    texts.emptyMessage = tr("Open a file or a folder to start %1.").arg(agentName);
    // Choosing a file or a folder starts the agent on it. The chooser gives way once a `refresh`
    // finds the terminal.
    m_options = new TerminalBindingOptions(
        texts, [this](EditorDocument &document) { m_workspace.startCommandLineAgent(m_agent, document); },
        [this](const WorkspaceFolder &folder) { m_workspace.startCommandLineAgent(m_agent, folder); }, page);
    connect(m_options, &TerminalBindingOptions::cancelled, this, &CommandLineAgentPanelView::giveKeyboardBack);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(agentDivider(page));
    column->addWidget(m_options, 1);
    return page;
}

void CommandLineAgentPanelView::refresh()
{
    TerminalSession *session = m_workspace.commandLineAgentTerminal(m_agent);
    if (!session) {
        m_options->setChoices(m_workspace.activeDocument(), m_workspace.folders().workspaceFolders());
        // Must be read before the page is switched. Only a chooser that was not showing asks for
        // the keyboard; otherwise each workspace change could pull the focus out of the editor.
        const bool comesUp = m_pages->currentWidget() != m_chooserPage;
        m_pages->setCurrentWidget(m_chooserPage);
        // With the session forgotten, the next one is connected and put into the host below, even
        // if it is the same one again.
        m_shown = nullptr;
        if (comesUp)
            takeKeyboard();
        return;
    }
    // Connecting and hosting are done once per session, since this method runs at every change; a
    // second connection would make each directory change refresh twice.
    if (session != m_shown) {
        if (m_shown)
            m_shown->disconnect(this);
        m_shown = session;
        connect(session, &TerminalSession::reportedDirectoryChanged, this, &CommandLineAgentPanelView::refresh);
        // A click in the agent's terminal only gives it the keyboard: it belongs to no pane.
        m_host->setTerminal(session->view(), [session = QPointer<TerminalSession>(session)] {
            if (session)
                session->focus();
        });
    }
    // The icon, name and tooltip are renewed every time, as they can change while the session
    // stays the same.
    m_bindingIcon->setPixmap(SidebarGlyph::pixmap(session->binding().isFolder() ? QStringLiteral("folder")
                                                                                 : QStringLiteral("doc.text"),
                                                  10, SidebarGlyph::secondary(palette()), devicePixelRatioF()));
    m_sessionName->setFullText(TerminalArrangeItems::numberedName(*session));
    m_sessionName->setToolTip(TerminalHeaderView::folder(*session).path());
    m_pages->setCurrentWidget(m_terminalPage);
}

bool CommandLineAgentPanelView::showsTerminal() const
{
    return m_pages->currentWidget() == m_terminalPage;
}

QString CommandLineAgentPanelView::terminalName() const
{
    return showsTerminal() ? m_sessionName->fullText() : QString();
}

void CommandLineAgentPanelView::takeKeyboard()
{
    // Not while the window starts, nor in a window the user is not working in.
    if (!isVisible() || !isActiveWindow() || m_pages->currentWidget() != m_chooserPage || m_options->hasKeyboard())
        return;
    // Recorded before the focus moves; null when no widget had it.
    m_keyboardCameFrom = QApplication::focusWidget();
    m_options->takeKeyboard();
}

void CommandLineAgentPanelView::giveKeyboardBack()
{
    // Clears the record as it reads it, so an old place is not used again. A widget since
    // destroyed reads as null, and then, as for a hidden one, the focus goes to the editor.
    QWidget *back = std::exchange(m_keyboardCameFrom, nullptr);
    if (back && back->isVisible())
        back->setFocus(Qt::OtherFocusReason);
    else
        m_workspace.focusEditor();
}

void CommandLineAgentPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeKeyboard();
    // Runs at the first showing alone. The flag is set before the agent is resolved, and from then
    // on switches of the active document resolve it too.
    if (!std::exchange(m_wasShown, true))
        m_workspace.resolveCommandLineAgent(m_agent);
}
