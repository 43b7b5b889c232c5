/*
 * Builds the small find box as a column of rows and ties them to the window's `FindState`. Typing
 * and clicking write to that state or run a find command, and `refresh` reads the state back into
 * the widgets. `m_inFiles`, fixed at construction, decides which controls exist at all. The status
 * line and the keyboard go to the box whose scope is the current one. The rows have to be built
 * before the first `refresh`, which uses their fields without testing them.
 */
#include "Views/Find/CompactSearchView.h"

#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/FindCommands.h"
#include "Platform/Icons.h"
#include "Platform/MainThread.h"
#include "Views/Find/FindStatusLine.h"
#include "Views/Find/FindViewSupport.h"
#include "Views/Find/HeadElidedLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace FindViewSupport;

CompactSearchView::CompactSearchView(Workspace &workspace, bool inFiles, FindInFilesActions actions, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_find(workspace.find()), m_inFiles(inFiles), m_actions(withWindowCommands(std::move(actions), workspace))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    if (m_inFiles) {
        auto *heading = new QLabel(tr("SEARCH"), this);
        QFont font = captionFont(heading->font());
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        makeSecondary(*heading);
        column->addWidget(heading);
    }
    column->addWidget(makeQueryRow());
    column->addWidget(makeReplaceRow());
    column->addWidget(makeOptionsRow());
    // In the find bar the fields that this section sets, such as `m_filter` and `m_scope`, stay
    // null.
    if (m_inFiles)
        column->addWidget(makeFilesSection());
    m_status = new FindStatusLine(statusLines, this);
    m_status->setTextFont(captionFont(m_status->label()->font()));
    column->addWidget(m_status);
    // Tab goes from what to find to what replaces it, before the buttons beside either.
    setTabOrder(m_query, m_replacement);

    // `refresh` is also run once directly, because building the rows leaves the replace row's
    // visibility, the status line and the buttons' states unset.
    observe(*this, m_workspace, [this] { refresh(); }, [this] { focusIfRequested(); });
    refresh();
}

// Static, as the answer comes from the workspace and the shared settings alone: a caller can ask
// before a box exists.
bool CompactSearchView::belongsOverPane(const Workspace &workspace, const QUuid &paneID)
{
    const FindState &find = workspace.find();
    return paneID == workspace.activeGroupID() && find.isVisible() && find.scope() == SearchScope::currentFile
        && !AppSettings::shared().useFindDialog();
}

// An empty `symbol` leaves the button without an icon, which is how `makeOptionToggle` gets one
// that shows text instead.
QToolButton *CompactSearchView::makeToolButton(const QString &symbol, const QString &help, const QString &accessibleName)
{
    auto *button = new QToolButton(this);
    if (!symbol.isEmpty())
        button->setIcon(Icons::icon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(accessibleName);
    // Reachable with Tab, but a click leaves the keyboard where it was, so pressing a button does
    // not interrupt typing in the field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QWidget *CompactSearchView::makeQueryRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_replaceToggle = makeToolButton(QStringLiteral("chevron.right"), tr("Show Replace"), tr("Toggle Replace"));
    // The click changes the shared state and not the row itself; the row and the chevron follow
    // when `refresh` reads it.
    connect(m_replaceToggle, &QToolButton::clicked, this, [this] { m_find.setShowsReplace(!m_find.showsReplace()); });
    layout->addWidget(m_replaceToggle);

    m_query = makeField(row, m_inFiles ? tr("Search files") : tr("Find"), m_find.query(),
                        [this](const QString &query) { m_find.setQuery(query); });
    m_query->setAccessibleName(m_inFiles ? tr("Search files") : tr("Find in current file"));
    onReturnKeepingKeyboard(*m_query, [this] { search(); });
    layout->addWidget(m_query, 1);

    if (!m_inFiles) {
        QToolButton *previous = makeToolButton(QStringLiteral("chevron.up"),
                                               withShortcut(tr("Previous match"), QStringLiteral("search.findPrevious")),
                                               tr("Previous match"));
        connect(previous, &QToolButton::clicked, this, [this] { FindCommands(m_workspace).findNext(true); });
        QToolButton *next = makeToolButton(QStringLiteral("chevron.down"),
                                           withShortcut(tr("Next match"), QStringLiteral("search.findNext")),
                                           tr("Next match"));
        connect(next, &QToolButton::clicked, this, [this] { FindCommands(m_workspace).findNext(false); });
        QToolButton *close = makeToolButton(QStringLiteral("xmark"), tr("Close (Esc)"), tr("Close search"));
        connect(close, &QToolButton::clicked, this, [this] { FindCommands(m_workspace).hideFind(); });
        layout->addWidget(previous);
        layout->addWidget(next);
        layout->addWidget(close);
    }
    return row;
}

QWidget *CompactSearchView::makeReplaceRow()
{
    m_replaceRow = new QWidget(this);
    auto *column = new QVBoxLayout(m_replaceRow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_replacement = makeField(m_replaceRow, tr("Replace with"), m_find.replacement(),
                              [this](const QString &replacement) { m_find.setReplacement(replacement); });
    // In files, Return does nothing here: rewriting files on disk takes a press of the button.
    onReturnKeepingKeyboard(*m_replacement, [this] {
        if (!m_inFiles)
            FindCommands(m_workspace).replaceCurrent();
    });
    column->addWidget(m_replacement);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    if (m_inFiles) {
        m_replaceInFiles = new QPushButton(tr("Replace All…"), m_replaceRow);
        m_replaceInFiles->setToolTip(tr("Replace in files on disk, after confirmation"));
        connect(m_replaceInFiles, &QPushButton::clicked, this, [this] {
            // The find state is shared, so the scope may still be the current file's; it has to be
            // right before the action runs.
            m_find.setScope(SearchScope::inFiles);
            if (m_actions.replaceInFiles)
                m_actions.replaceInFiles();
        });
        buttons->addWidget(m_replaceInFiles);
    } else {
        auto *replace = new QPushButton(tr("Replace"), m_replaceRow);
        connect(replace, &QPushButton::clicked, this, [this] { FindCommands(m_workspace).replaceCurrent(); });
        auto *replaceAll = new QPushButton(tr("Replace All"), m_replaceRow);
        connect(replaceAll, &QPushButton::clicked, this, [this] { FindCommands(m_workspace).replaceAll(); });
        buttons->addWidget(replace);
        buttons->addWidget(replaceAll);
    }
    column->addLayout(buttons);
    return m_replaceRow;
}

QToolButton *CompactSearchView::makeOptionToggle(const QString &title, const QString &help, bool FindOptions::*option)
{
    QToolButton *toggle = makeToolButton(QString(), help, help);
    toggle->setText(title);
    // The member pointer picks the option, `&FindOptions::wholeWord` for the `ab` button for
    // example, so one function serves all three toggles.
    bindOption(*toggle, m_find, option);
    return toggle;
}

QWidget *CompactSearchView::makeOptionsRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeOptionToggle(QStringLiteral("Aa"), tr("Match case"), &FindOptions::matchCase));
    layout->addWidget(makeOptionToggle(QStringLiteral("ab"), tr("Whole word"), &FindOptions::wholeWord));
    layout->addWidget(makeOptionToggle(QStringLiteral(".*"), tr("Regular expression"), &FindOptions::useRegex));
    layout->addStretch(1);

    auto *menu = new QMenu(this);
    // Wrapping, selection and marks concern one open text, so in files the menu holds `Clear
    // Search` alone.
    if (!m_inFiles) {
        bindOption(*menu->addAction(tr("Wrap around")), m_find, &FindOptions::wrapAround);
        bindOption(*menu->addAction(tr("In selection")), m_find, &FindOptions::inSelection);
        menu->addSeparator();
        menu->addAction(tr("Count Matches"), this, [this] { FindCommands(m_workspace).countMatches(); });
        menu->addAction(tr("Mark All"), this, [this] { FindCommands(m_workspace).markAll(); });
        menu->addAction(tr("Clear Marks"), this, [this] { FindCommands(m_workspace).clearMarks(); });
    }
    menu->addAction(tr("Clear Search"), this, [this] {
        FindCommands(m_workspace).clearFind();
        // Puts the cursor back in the field so that the next query can be typed at once.
        m_query->setFocus(Qt::OtherFocusReason);
    });
    m_optionsButton = makeToolButton(QStringLiteral("ellipsis"), QString(), tr("Search options"));
    m_optionsButton->setMenu(menu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    // The three dots say that a menu opens; the style's arrow beside them would say it twice.
    m_optionsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    layout->addWidget(m_optionsButton);
    return row;
}

QWidget *CompactSearchView::makeFilesSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_filter = makeField(section, tr("Files to include (e.g. *.swift)"), m_find.fileFilter(),
                         [this](const QString &filter) { m_find.setFileFilter(filter); });
    connect(m_filter, &QLineEdit::returnPressed, this, &CompactSearchView::search);
    column->addWidget(m_filter);

    auto *scopeLine = new QHBoxLayout;
    scopeLine->setSpacing(6);
    m_scope = new HeadElidedLabel(section);
    m_scope->setFont(captionFont(m_scope->font()));
    makeSecondary(*m_scope);
    m_folderButton = new QPushButton(section);
    m_folderButton->setFont(captionFont(m_folderButton->font()));
    connect(m_folderButton, &QPushButton::clicked, this, &CompactSearchView::chooseFolder);
    scopeLine->addWidget(m_scope, 1);
    scopeLine->addWidget(m_folderButton);
    column->addLayout(scopeLine);

    m_searchFiles = new QPushButton(tr("Search Files"), section);
    connect(m_searchFiles, &QPushButton::clicked, this, &CompactSearchView::search);
    column->addWidget(m_searchFiles);
    return section;
}

void CompactSearchView::chooseFolder()
{
    m_workspace.folders().openFolderPanel();
    // The chosen folder's results are what the sidebar should show once the panel closes.
    m_workspace.setSidebarPanel(SidebarPanel::results());
}

void CompactSearchView::search()
{
    // Set first, because the status line and the keyboard follow the scope, and the other box may
    // have left a different one. In files without a `findInFiles` action, the scope change is all
    // that happens.
    m_find.setScope(ownScope());
    if (!m_inFiles)
        FindCommands(m_workspace).findNext(false);
    else if (m_actions.findInFiles)
        m_actions.findInFiles();
}

bool CompactSearchView::wantsFocus() const
{
    // Both boxes work on one find state, and the scope tells them apart: while the find is visible
    // with the scope at `inFiles`, the find bar gets false here and the sidebar's box true.
    return m_find.isVisible() && m_find.scope() == ownScope();
}

void CompactSearchView::focusIfRequested()
{
    if (!wantsFocus())
        return;
    // Once the box that the request shows is on screen; a request withdrawn meanwhile (the find
    // hidden, the scope changed) focuses nothing.
    MainThread::post([self = QPointer<CompactSearchView>(this)] {
        // `self` is null if the box was deleted before the call ran. A box still hidden is passed
        // over and gets its chance from `showEvent`.
        if (self && self->wantsFocus() && self->isVisible())
            takeKeyboard(*self->m_query, self->m_find.query());
    });
}

void CompactSearchView::showEvent(QShowEvent *event)
{
    // A request that came while the box was hidden focused nothing, so showing it tries again;
    // `wantsFocus` still decides.
    QWidget::showEvent(event);
    focusIfRequested();
}

void CompactSearchView::refresh()
{
    showText(*m_query, m_find.query());
    showText(*m_replacement, m_find.replacement());
    const bool showsReplace = m_find.showsReplace();
    m_replaceRow->setVisible(showsReplace);
    // `exchange` stores the new value and returns the old one. On the first run the old one is
    // empty, which differs from both true and false, so icon and tooltip are set whatever the
    // state is; later, true after true skips the block.
    if (std::exchange(m_toggleShowsReplace, showsReplace) != showsReplace) {
        m_replaceToggle->setIcon(Icons::icon(showsReplace ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")));
        m_replaceToggle->setToolTip(showsReplace ? tr("Hide Replace") : tr("Show Replace"));
    }

    // There is one status for both boxes: a count from the current file, for example, must not
    // appear under the sidebar's query. With nothing to show, the line is hidden and takes no
    // room.
    const bool showsStatus = !m_find.status().isEmpty() && m_find.scope() == ownScope();
    m_status->setText(showsStatus ? m_find.status() : QString());
    m_status->setVisible(showsStatus);

    // The fields below are set in the files box alone; the find bar would reach null pointers.
    if (!m_inFiles)
        return;
    const bool hasQuery = !m_find.query().isEmpty();
    const bool hasFolder = m_workspace.folders().folderRoot().has_value();
    showText(*m_filter, m_find.fileFilter());
    // Replacing needs a query, an open folder and an action to call; searching is offered without
    // the folder test.
    m_replaceInFiles->setEnabled(hasQuery && hasFolder && m_actions.replaceInFiles);
    m_searchFiles->setEnabled(hasQuery && m_actions.findInFiles);
    m_scope->setFullText(m_workspace.findInFiles().scopeDescription().value_or(tr("No folder open")));
    m_scope->setToolTip(m_workspace.findInFiles().scopePaths().join(QLatin1Char('\n')));
    m_folderButton->setText(hasFolder ? tr("Change…") : tr("Open Folder…"));
}
