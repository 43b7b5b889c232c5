/*
 * Offers the active document and the folders as homes for a terminal and passes the pick to the
 * terminal controller. The kind given at construction decides the title, whether there is a back
 * button, which folders are listed and which controller call a pick makes. Changes in the window,
 * the folders, the controller or the watched document all request a refresh through one shared
 * object, and the refresh hands the current choices to the options list. Picking, going back and
 * cancelling only change state in the controller or the window's chrome; the chooser does not
 * close itself.
 */
#include "Views/Terminal/TerminalBindingChooser.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/Terminal/TerminalBindingOptions.h"
#include "Views/Terminal/TerminalFullHeightButton.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The folder's detail is a function because it names the folder's own path, while the other texts
// are the same for whatever is offered.
TerminalBindingOptions::Texts chooserTexts()
{
    return {
        .prompt = QObject::tr("What should this terminal be bound to?"),
        .documentDetail = QObject::tr("Starts in this file’s folder and closes with the tab unless it is pinned."),
        .folderDetail =
            [](const WorkspaceFolder &folder) {
                return QObject::tr("Starts in %1 and stays open for as long as the project does.")
                    .arg(TerminalBindingChooser::shortPath(folder.url));
            },
        .emptyMessage = QObject::tr("Open a file or a folder to start a terminal."),
    };
}

} // namespace

TerminalBindingChooser::TerminalBindingChooser(Kind kind, Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_workspace(workspace), m_refresh(this, [this] { refresh(); })
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(SidebarText::divider(this));
    m_options = new TerminalBindingOptions(
        chooserTexts(), [this](EditorDocument &document) { chooseDocument(document); },
        [this](const WorkspaceFolder &folder) { chooseFolder(folder); }, this);
    // The stretch gives the list all the height left under the header and the divider.
    column->addWidget(m_options, 1);
    connect(m_options, &TerminalBindingOptions::cancelled, this, &TerminalBindingChooser::cancel);

    // The window's change carries the active document's; the folders and the controller are
    // named too, as the list is made from them.
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    connect(&workspace.folders(), &WindowFolders::workspaceFoldersChanged, this, [this] { m_refresh.request(); });
    connect(&workspace.terminals(), &TerminalController::changed, this, [this] { m_refresh.request(); });
    // Fills the list at once, as none of the signals above need arrive before the chooser is
    // shown.
    refresh();
}

QString TerminalBindingChooser::title(Kind kind)
{
    return kind == Kind::split ? tr("Split Terminal") : tr("New Terminal");
}

QString TerminalBindingChooser::shortPath(const QUrl &url)
{
    // Full decoding shows a space as a space and not as %20.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash belongs to the test so that a sibling with a longer name does not match: with the
    // home /home/user, /home/user/src becomes ~/src, while /home/user2 is left whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QWidget *TerminalBindingChooser::makeHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    // Has to be made before tintSymbol() runs, which sets the pixmap on it without a null test.
    m_symbol = new QLabel(header);
    tintSymbol();
    row->addWidget(m_symbol);
    row->addWidget(SidebarText::label(title(m_kind), SidebarText::Emphasis::primary,
                                      TerminalPanelFonts::font(font(), 11, QFont::Medium), header));
    row->addSpacing(8);
    row->addStretch(1);
    // For the first terminal m_back stays null, so users of backButton() must allow for that.
    if (m_kind != Kind::first) {
        m_back = new TerminalHeaderButton(QStringLiteral("xmark"), tr("Go back to the terminal you were in"), false,
                                          [this] { goBack(); }, header);
        row->addWidget(m_back);
    }
    row->addWidget(new TerminalFullHeightButton(m_workspace, header));
    m_hide = new TerminalHeaderButton(QStringLiteral("chevron.down"), tr("Hide the terminal panel"), false,
                                      [this] { hidePanel(); }, header);
    row->addWidget(m_hide);
    return header;
}

// The colour is drawn into the pixmap, so this must run again whenever the palette changes. The
// size is rounded down by integer division: a font 15 high gives 45 / 4 = 11.
void TerminalBindingChooser::tintSymbol()
{
    // As tall as the capitals of the title beside it.
    const int side = QFontMetrics(TerminalPanelFonts::font(font(), 11)).height() * 3 / 4;
    m_symbol->setPixmap(SidebarGlyph::pixmap(QStringLiteral("terminal"), side, SidebarGlyph::secondary(palette()),
                                             devicePixelRatioF()));
}

void TerminalBindingChooser::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The null test covers a palette change that arrives before the header has made its label.
    if (event->type() == QEvent::PaletteChange && m_symbol)
        tintSymbol();
}

void TerminalBindingChooser::refresh()
{
    EditorDocument *document = m_workspace.activeDocument();
    // The rename connections follow the active document, and are only touched when it is another
    // one; connecting on each refresh would pile up duplicates.
    if (m_watchedDocument != document) {
        // Removes both rename connections in one call, so an earlier document no longer causes
        // refreshes. If that document has been destroyed the QPointer is null, and Qt has already
        // dropped its connections.
        if (m_watchedDocument)
            disconnect(m_watchedDocument, nullptr, this, nullptr);
        m_watchedDocument = document;
        if (document) {
            connect(document, &EditorDocument::urlChanged, this, [this] { m_refresh.request(); });
            connect(document, &EditorDocument::customNameChanged, this, [this] { m_refresh.request(); });
        }
    }
    // The first terminal's chooser lists what the controller calls available, the other kinds all
    // the window's workspace folders.
    const QList<WorkspaceFolder> folders = m_kind == Kind::first ? m_workspace.terminals().availableFolders()
                                                                 : m_workspace.folders().workspaceFolders();
    // Cheap to call when nothing changed, as the list compares the choices before it rebuilds.
    m_options->setChoices(document, folders);
}

// The first two kinds share one controller call and differ in its two flags, which are swapped
// between them; a split has a call of its own. There is no default case, so a kind added later
// starts nothing until it gets a case here.
void TerminalBindingChooser::chooseDocument(EditorDocument &document)
{
    TerminalController &terminals = m_workspace.terminals();
    TerminalSession *session = nullptr;
    switch (m_kind) {
    case Kind::first:
        session = terminals.startDocumentTerminal(document, true, false);
        break;
    case Kind::additional:
        session = terminals.startDocumentTerminal(document, false, true);
        break;
    case Kind::split:
        session = terminals.splitTerminal(document);
        break;
    }
    // When the controller returns no session, the focus stays where it is.
    if (session)
        session->focus();
}

// Mirrors chooseDocument(), except that the start call takes a single flag, false for the first
// terminal and true for a further one.
void TerminalBindingChooser::chooseFolder(const WorkspaceFolder &folder)
{
    TerminalController &terminals = m_workspace.terminals();
    TerminalSession *session = nullptr;
    switch (m_kind) {
    case Kind::first:
        session = terminals.startFolderTerminal(folder, false);
        break;
    case Kind::additional:
        session = terminals.startFolderTerminal(folder, true);
        break;
    case Kind::split:
        session = terminals.splitTerminal(folder);
        break;
    }
    if (session)
        session->focus();
}

// Withdraws only the request that belongs to this kind. The first kind has no branch and so does
// nothing here; cancel() handles it separately.
void TerminalBindingChooser::goBack()
{
    if (m_kind == Kind::split)
        m_workspace.terminals().setAskingForSplit(false);
    else if (m_kind == Kind::additional)
        m_workspace.terminals().setAskingForNewTerminal(false);
}

void TerminalBindingChooser::cancel()
{
    // The first terminal's chooser may stand for a request for another one too: that goes as well.
    if (m_kind == Kind::first) {
        m_workspace.terminals().setAskingForNewTerminal(false);
        m_workspace.chrome().setShowTerminal(false);
    } else {
        goBack();
    }
    // Sent last, so whoever moves the keyboard in response finds the controller and the chrome
    // already changed.
    emit cancelled();
}

// Unlike cancel(), this leaves a pending request for a terminal in place and sends no signal: it
// hands the keyboard to the editor itself, once the panel has been told to hide.
void TerminalBindingChooser::hidePanel()
{
    // The setter saves the layout and tells the window that full height ended with the panel.
    m_workspace.chrome().setShowTerminal(false);
    m_workspace.focusEditor();
}
