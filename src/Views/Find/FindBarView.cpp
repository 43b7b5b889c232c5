/*
 * Builds the full find and replace form, which serves both scopes with one set of rows. Everything
 * is made up front, and `refresh` shows or hides the parts that fit the scope held in `FindState`.
 * A control writes to that state or runs a command, and `refresh` then brings the widgets in line
 * with the state. Commands on files go through `m_actions`, whose entries may be empty and are
 * tested before they are called. All rows have to exist before `refresh` first runs, as it uses
 * their fields untested.
 */
#include "Views/Find/FindBarView.h"

#include "Core/Find/BufferSearch.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/FindCommands.h"
#include "Platform/Icons.h"
#include "Platform/MainThread.h"
#include "Views/Find/FindStatusLine.h"
#include "Views/Find/FindViewSupport.h"
#include "Views/Find/HeadElidedLabel.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

using namespace FindViewSupport;

namespace {

QHBoxLayout *rowLayout(QWidget *row, int spacing)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

FindBarView::FindBarView(Workspace &workspace, FindInFilesActions actions, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_find(workspace.find()), m_actions(withWindowCommands(std::move(actions), workspace))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 7, 10, 7);
    column->setSpacing(6);

    auto *upper = new QWidget(this);
    auto *upperColumn = new QVBoxLayout(upper);
    // The bottom margin of 6 and the outer column's spacing of 6 add up to 12, the same gap as
    // between the rows inside this block.
    upperColumn->setContentsMargins(0, 0, 0, 6);
    upperColumn->setSpacing(12);
    upperColumn->addWidget(makeScopePicker());
    upperColumn->addWidget(makeFindRow());
    m_showsReplace = new QCheckBox(tr("Replace"), upper);
    // `toggled` also fires when code changes the check box, but `refresh` sets just what the state
    // holds, so the value sent back is the same one.
    connect(m_showsReplace, &QCheckBox::toggled, &m_find, &FindState::setShowsReplace);
    upperColumn->addWidget(m_showsReplace);
    upperColumn->addWidget(makeCommandRow());
    column->addWidget(upper);

    column->addWidget(makeReplaceRow());
    column->addWidget(makeFolderRow());
    column->addWidget(makeOptionsRow());
    m_status = new FindStatusLine(statusLines, this);
    column->addWidget(m_status);

    observe(*this, m_workspace, [this] { refresh(); }, [this] { takeKeyboardSoon(); });
    refresh();
}

QPushButton *FindBarView::makeButton(const QString &title, QWidget *parent, std::function<void()> action)
{
    auto *button = new QPushButton(title, parent);
    // In a dialog, Return in a text field would press an auto-default button; here Return belongs
    // to the fields' own commands.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

QWidget *FindBarView::makeScopePicker()
{
    auto *row = new QWidget(this);
    QHBoxLayout *layout = rowLayout(row, 6);
    auto *label = new QLabel(tr("Search:"), row);
    layout->addWidget(label);
    // Two joined buttons, one of them down: the segmented choice of the scope.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // Exclusive by default: pressing one segment releases the other, and clicking the one that is
    // down does not release it.
    auto *group = new QButtonGroup(row);
    // The current file's segment is kept in `m_thisFile` and the other in `m_inFiles`; `refresh`
    // and `scopeButton` count on both being set.
    for (const SearchScope scope : SearchScopes::allCases()) {
        auto *segment = new QPushButton(SearchScopes::rawValue(scope), row);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setAccessibleDescription(tr("Search"));
        group->addButton(segment);
        // `clicked` is not sent when code checks a segment, so `refresh` can show the scope
        // without setting it again.
        connect(segment, &QPushButton::clicked, &m_find, [this, scope] { m_find.setScope(scope); });
        segments->addWidget(segment);
        (scope == SearchScope::currentFile ? m_thisFile : m_inFiles) = segment;
    }
    layout->addLayout(segments);
    layout->addStretch(1);
    return row;
}

QWidget *FindBarView::makeFindRow()
{
    auto *row = new QWidget(this);
    QHBoxLayout *layout = rowLayout(row, 6);
    auto *label = new QLabel(tr("Find what:"), row);
    m_query = makeField(row, tr("Find"), m_find.query(), [this](const QString &query) { m_find.setQuery(query); });
    label->setBuddy(m_query);
    onReturnKeepingKeyboard(*m_query, [this] { findFromQueryField(); });
    layout->addWidget(label);
    layout->addWidget(m_query, 1);
    return row;
}

QWidget *FindBarView::makeCommandRow()
{
    auto *row = new QWidget(this);
    QHBoxLayout *layout = rowLayout(row, 6);

    // Each scope has its own container, so `refresh` swaps whole sets of buttons: in files `Find
    // All` is left, in the current file the other five.
    m_filesCommands = new QWidget(row);
    m_findAll = makeButton(tr("Find All"), m_filesCommands, [this] {
        if (m_actions.findInFiles)
            m_actions.findInFiles();
    });
    rowLayout(m_filesCommands, 6)->addWidget(m_findAll);

    m_fileCommands = new QWidget(row);
    QHBoxLayout *fileButtons = rowLayout(m_fileCommands, 6);
    fileButtons->addWidget(makeButton(tr("Find Previous"), m_fileCommands,
                                      [this] { FindCommands(m_workspace).findNext(true); }));
    fileButtons->addWidget(makeButton(tr("Find Next"), m_fileCommands,
                                      [this] { FindCommands(m_workspace).findNext(false); }));
    fileButtons->addWidget(makeButton(tr("Count"), m_fileCommands, [this] { FindCommands(m_workspace).countMatches(); }));
    fileButtons->addWidget(makeButton(tr("Mark All"), m_fileCommands, [this] { FindCommands(m_workspace).markAll(); }));
    fileButtons->addWidget(makeButton(tr("Clear Marks"), m_fileCommands,
                                      [this] { FindCommands(m_workspace).clearMarks(); }));

    layout->addWidget(m_filesCommands);
    layout->addWidget(m_fileCommands);
    layout->addStretch(1);
    // Clear and Close sit outside both containers and so stay in either scope.
    layout->addWidget(makeButton(tr("Clear"), row, [this] {
        FindCommands(m_workspace).clearFind();
        m_query->setFocus(Qt::OtherFocusReason);
    }));
    layout->addWidget(makeButton(tr("Close"), row, [this] { FindCommands(m_workspace).hideFind(); }));
    return row;
}

QWidget *FindBarView::makeReplaceRow()
{
    m_replaceRow = new QWidget(this);
    QHBoxLayout *layout = rowLayout(m_replaceRow, 6);
    auto *symbol = new QLabel(m_replaceRow);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    symbol->setPixmap(Icons::icon(QStringLiteral("arrow.2.squarepath")).pixmap(iconSize, iconSize));
    symbol->setAccessibleName(tr("Replace"));
    layout->addWidget(symbol);

    m_replacement = makeField(m_replaceRow, tr("Replace with"), m_find.replacement(),
                              [this](const QString &replacement) { m_find.setReplacement(replacement); });
    onReturnKeepingKeyboard(*m_replacement, [this] {
        // In files, Return does nothing, so a rewrite of files on disk cannot start from a
        // keystroke in this field.
        if (m_find.scope() == SearchScope::currentFile)
            FindCommands(m_workspace).replaceCurrent();
    });
    layout->addWidget(m_replacement, 1);

    // No scope is set here, because `refresh` shows this button only while the scope is in files
    // already.
    m_replaceInFiles = makeButton(tr("Replace in Files…"), m_replaceRow, [this] {
        if (m_actions.replaceInFiles)
            m_actions.replaceInFiles();
    });
    m_replaceInFiles->setToolTip(tr("Rewrites files on disk — asks for confirmation first"));
    layout->addWidget(m_replaceInFiles);

    m_fileReplaceButtons = new QWidget(m_replaceRow);
    QHBoxLayout *fileButtons = rowLayout(m_fileReplaceButtons, 6);
    fileButtons->addWidget(makeButton(tr("Replace"), m_fileReplaceButtons,
                                      [this] { FindCommands(m_workspace).replaceCurrent(); }));
    fileButtons->addWidget(makeButton(tr("Replace All"), m_fileReplaceButtons,
                                      [this] { FindCommands(m_workspace).replaceAll(); }));
    layout->addWidget(m_fileReplaceButtons);
    layout->addSpacing(4);
    return m_replaceRow;
}

QWidget *FindBarView::makeFolderRow()
{
    m_folderRow = new QWidget(this);
    // The children inherit the row's font, so setting it here covers them all.
    m_folderRow->setFont(captionFont(m_folderRow->font()));
    QHBoxLayout *layout = rowLayout(m_folderRow, 8);
    auto *symbol = new QLabel(m_folderRow);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    symbol->setPixmap(Icons::icon(QStringLiteral("folder")).pixmap(iconSize, iconSize));
    layout->addWidget(symbol);

    m_scope = new HeadElidedLabel(m_folderRow);
    makeSecondary(*m_scope);
    layout->addWidget(m_scope);

    m_folderButton = makeButton(QString(), m_folderRow, [this] { m_workspace.folders().openFolderPanel(); });
    layout->addWidget(m_folderButton);

    m_filter = makeField(m_folderRow, tr("Filters (e.g. *.swift *.h)"), m_find.fileFilter(),
                         [this](const QString &filter) { m_find.setFileFilter(filter); });
    m_filter->setToolTip(tr("Blank searches every text file"));
    m_filter->setFixedWidth(200);
    layout->addWidget(m_filter);
    layout->addStretch(1);
    layout->addSpacing(4);
    return m_folderRow;
}

// `parent` matters for visibility: a check box made inside `m_fileOptions` disappears with it when
// the scope turns to files.
QCheckBox *FindBarView::makeOptionCheck(const QString &title, bool FindOptions::*option, QWidget *parent)
{
    auto *check = new QCheckBox(title, parent);
    bindOption(*check, m_find, option);
    return check;
}

QWidget *FindBarView::makeOptionsRow()
{
    auto *row = new QWidget(this);
    row->setFont(captionFont(row->font()));
    QHBoxLayout *layout = rowLayout(row, 12);
    layout->addWidget(makeOptionCheck(tr("Match case"), &FindOptions::matchCase, row));
    layout->addWidget(makeOptionCheck(tr("Whole word"), &FindOptions::wholeWord, row));
    layout->addWidget(makeOptionCheck(tr("Regex"), &FindOptions::useRegex, row));
    m_fileOptions = new QWidget(row);
    QHBoxLayout *fileOptions = rowLayout(m_fileOptions, 12);
    fileOptions->addWidget(makeOptionCheck(tr("Wrap around"), &FindOptions::wrapAround, m_fileOptions));
    fileOptions->addWidget(makeOptionCheck(tr("In selection"), &FindOptions::inSelection, m_fileOptions));
    layout->addWidget(m_fileOptions);
    layout->addStretch(1);
    // Busy without a measure of how far: the bar sweeps back and forth.
    m_spinner = new QProgressBar(row);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(64, 10);
    m_spinner->setAccessibleName(tr("Searching"));
    layout->addWidget(m_spinner);
    return row;
}

QAbstractButton *FindBarView::scopeButton(SearchScope scope) const
{
    return scope == SearchScope::currentFile ? m_thisFile : m_inFiles;
}

QPushButton *FindBarView::button(const QString &title) const
{
    // Searches all levels below the form, hidden buttons included, and takes the first whose
    // caption equals `title` exactly. The caption is the translated one, and the folder button's
    // changes with `refresh`. The `Replace` check box is no `QPushButton`, so `Replace` finds the
    // button in the replace row.
    for (QPushButton *candidate : findChildren<QPushButton *>())
        if (candidate->text() == title)
            return candidate;
    return nullptr;
}

void FindBarView::findFromQueryField()
{
    // The scope is followed here and not set, as the segments choose it. In files the function
    // ends even without an action, so Return does not fall through to a search of the current
    // file.
    if (m_find.scope() == SearchScope::inFiles) {
        if (m_actions.findInFiles)
            m_actions.findInFiles();
        return;
    }
    FindCommands(m_workspace).findNext(false);
}

void FindBarView::takeKeyboardSoon()
{
    // The form may be deleted before the posted call runs; the `QPointer` is then null and nothing
    // happens.
    MainThread::post([self = QPointer<FindBarView>(this)] {
        if (self)
            takeKeyboard(*self->m_query, self->m_find.query());
    });
}

void FindBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opening the form puts the keyboard in the query field without waiting for a request.
    takeKeyboardSoon();
}

void FindBarView::refresh()
{
    const bool inFiles = m_find.scope() == SearchScope::inFiles;
    const bool hasQuery = !m_find.query().isEmpty();
    const bool hasFolder = m_workspace.folders().folderRoot().has_value();
    showChecked(*m_thisFile, !inFiles);
    showChecked(*m_inFiles, inFiles);
    showText(*m_query, m_find.query());
    showChecked(*m_showsReplace, m_find.showsReplace());
    m_filesCommands->setVisible(inFiles);
    m_fileCommands->setVisible(!inFiles);
    // Searching asks for a query and an action; replacing, further down, asks for an open folder
    // too.
    m_findAll->setEnabled(hasQuery && m_actions.findInFiles);

    // Two conditions meet here: the row needs replace to be switched on, and the buttons inside it
    // are split by scope. With replace on and the scope in files, the field has `Replace in
    // Files…` alone beside it.
    m_replaceRow->setVisible(m_find.showsReplace());
    showText(*m_replacement, m_find.replacement());
    m_replaceInFiles->setVisible(inFiles);
    m_replaceInFiles->setEnabled(hasQuery && hasFolder && m_actions.replaceInFiles);
    m_fileReplaceButtons->setVisible(!inFiles);

    m_folderRow->setVisible(inFiles);
    // Without a value the label says that no folder is open and the tooltip is cleared, so that an
    // earlier folder's paths do not linger.
    const std::optional<QString> description = m_workspace.findInFiles().scopeDescription();
    m_scope->setFullText(description.value_or(tr("No folder open")));
    m_scope->setToolTip(description ? m_workspace.findInFiles().scopePaths().join(QLatin1Char('\n')) : QString());
    m_folderButton->setText(hasFolder ? tr("Change…") : tr("Open Folder…"));
    showText(*m_filter, m_find.fileFilter());

    m_fileOptions->setVisible(!inFiles);
    // Either search keeps the bar going whatever the scope, so one still running stays visible
    // after a switch to the other scope.
    m_spinner->setVisible(m_workspace.findInFiles().isSearching() || m_find.textSearch().isRunning());
    // The form serves both scopes, so the status is shown without asking which of them it came
    // from.
    m_status->setText(m_find.status());
}
