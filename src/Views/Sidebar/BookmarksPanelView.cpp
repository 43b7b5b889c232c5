/*
 * Keeps the bookmarks panel in step with the window's library and turns its clicks and menus into
 * calls on the workspace. Most changes end in refresh(), which filters the library by the search
 * text, flattens the result into m_rows, picks the page to show and updates the toolbar. Workspace
 * and library signals go through m_refresh, while typing, clicking a row and starting a drag
 * refresh at once. The selection is kept as an id and looked up again when needed, because the
 * rows are rebuilt and the item may be gone.
 */
#include "Views/Sidebar/BookmarksPanelView.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Sidebar/BookmarkActionItems.h"
#include "Views/Sidebar/BookmarkDrop.h"
#include "Views/Sidebar/BookmarkRowModel.h"
#include "Views/Sidebar/BookmarkTreeView.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarIconButton.h"
#include "Views/Sidebar/SidebarText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString searchRowStyle(const QPalette &palette)
{
    // HexArgb writes the alpha first, the order Qt style sheets read: #80000000 is
    // half-transparent black. The selectors name the search row's frame, so its object name in
    // makeHeader() must stay the same.
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.07);
    return QStringLiteral("QFrame#bookmarkSearchRow { background: %1; border-radius: 5px; }"
                          "QFrame#bookmarkSearchRow QLineEdit { background: transparent; border: none; }")
        .arg(fill.name(QColor::HexArgb));
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// makeEmptyState() therefore runs after m_emptyIcon is set to null and before m_emptyStateButton
// is reached. That button has no initialiser, and giving it one would wipe out the pointer
// makeEmptyState() has just stored. The tree likewise needs m_rows to exist before it.
BookmarksPanelView::BookmarksPanelView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_rows(new BookmarkRowModel(this)),
      m_search(new QLineEdit),
      m_clearSearch(new SidebarIconButton(QStringLiteral("xmark.circle.fill"), tr("Clear the search"))),
      m_bookmarkButton(new SidebarIconButton(QStringLiteral("bookmark"), QString())),
      m_newFolderButton(new SidebarIconButton(QStringLiteral("folder.badge.plus"), QString())),
      m_actionsButton(new SidebarIconButton(QStringLiteral("ellipsis.circle"), tr("Actions for the selected bookmark"))),
      m_body(new QStackedWidget(this)),
      m_emptyState(makeEmptyState()),
      m_tree(new BookmarkTreeView(*m_rows, [this](std::optional<int> row) { return dropTarget(row); }, this)),
      m_noMatch(SidebarText::label(QString(), SidebarText::Emphasis::secondary, font(), this)),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("bookmarksPanel"));
    m_noMatch->setObjectName(QStringLiteral("bookmarkNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    m_noMatch->setContentsMargins(12, 0, 12, 0);
    m_body->addWidget(m_emptyState);
    m_body->addWidget(m_tree);
    m_body->addWidget(m_noMatch);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The search field and the header's buttons were created without a parent; adding them to the
    // header's layouts gives them one.
    column->addWidget(makeHeader());
    column->addWidget(SidebarText::divider());
    column->addWidget(m_body, 1);

    connect(m_tree, &BookmarkTreeView::rowClicked, this, &BookmarksPanelView::clickRow);
    // A dragged row becomes the selected one without being opened. The refresh is immediate
    // because the signal comes just before the drag takes over, and the highlight should already
    // be in the rows by then.
    connect(m_tree, &BookmarkTreeView::dragStarted, this, [this](int index) {
        m_selection = m_rows->row(index).item.id;
        refreshNow();
    });
    connect(m_tree, &BookmarkTreeView::rowMenuRequested, this, &BookmarksPanelView::showRowMenu);
    connect(m_tree, &BookmarkTreeView::listMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = buildListMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // The tree, the document in front and its file all reach the panel as the window's change.
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    connect(&workspace.bookmarkLibrary(), &BookmarkLibrary::changed, this, [this] { m_refresh.request(); });
    // This has to follow makeHeader(), which creates the search row and magnifier that tint()
    // writes to. The first refresh is direct, so the panel is filled when the constructor returns.
    tint();
    refresh();
}

void BookmarksPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only pixmaps and the style sheet hold on to old colours and need renewing; the rows read the
    // palette whenever they are painted.
    if (event->type() == QEvent::PaletteChange)
        tint();
}

void BookmarksPanelView::tint()
{
    const qreal ratio = devicePixelRatioF();
    m_searchRow->setStyleSheet(searchRowStyle(palette()));
    m_magnifier->setPixmap(SidebarGlyph::pixmap(QStringLiteral("magnifyingglass"), 11, SidebarGlyph::secondary(palette()), ratio));
    m_emptyIcon->setPixmap(SidebarGlyph::pixmap(QStringLiteral("bookmark"), 22, SidebarGlyph::tertiary(palette()), ratio));
}

QWidget *BookmarksPanelView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);

    auto *searchRow = new QFrame(header);
    m_searchRow = searchRow;
    searchRow->setObjectName(QStringLiteral("bookmarkSearchRow"));
    auto *search = new QHBoxLayout(searchRow);
    search->setContentsMargins(6, 1, 2, 1);
    search->setSpacing(6);
    auto *magnifier = new QLabel(searchRow);
    m_magnifier = magnifier;
    m_search->setObjectName(QStringLiteral("bookmarkSearch"));
    m_search->setPlaceholderText(tr("Search bookmarks"));
    m_search->setFrame(false);
    // Only a click puts the keyboard here: a window that opens keeps it for its editor.
    m_search->setFocusPolicy(Qt::ClickFocus);
    search->addWidget(magnifier);
    search->addWidget(m_search, 1);
    search->addWidget(m_clearSearch);
    column->addWidget(searchRow);

    // The toolbar layout has no parent yet, so its buttons get theirs when it is added to the
    // column below.
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    toolbar->addWidget(m_bookmarkButton);
    toolbar->addWidget(m_newFolderButton);
    toolbar->addStretch(1);
    toolbar->addWidget(m_actionsButton);
    column->addLayout(toolbar);

    m_bookmarkButton->setObjectName(QStringLiteral("bookmarkCurrentFile"));
    m_newFolderButton->setObjectName(QStringLiteral("newBookmarkFolder"));
    m_actionsButton->setObjectName(QStringLiteral("bookmarkActions"));
    // Clearing needs no refresh of its own: the clear button empties the field, and that change of
    // text arrives here.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshNow(); });
    connect(m_clearSearch, &QAbstractButton::clicked, m_search, &QLineEdit::clear);
    // The workspace is held by a QPointer, which turns null once it is destroyed, so a late click
    // does nothing.
    connect(m_bookmarkButton, &QAbstractButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->toggleBookmarkForActiveDocument();
    });
    connect(m_newFolderButton, &QAbstractButton::clicked, this, [this] {
        // The target folder is worked out at the click, so it follows the selection of that
        // moment.
        if (m_workspace)
            m_workspace->promptToAddBookmarkFolder(folderForNewItems());
    });
    connect(m_actionsButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildActionsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_actionsButton->mapToGlobal(QPoint(0, m_actionsButton->height())));
    });
    return header;
}

// Called from the constructor's initialiser list, so it may use only the members declared before
// m_emptyState, apart from storing the button. The stretches above and below keep the content in
// the vertical middle.
QWidget *BookmarksPanelView::makeEmptyState()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("bookmarksEmptyState"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(10);
    column->addStretch(1);
    m_emptyIcon = new QLabel(page);
    column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    column->addWidget(SidebarText::label(tr("No bookmarks yet"), SidebarText::Emphasis::secondary, font(), page), 0,
                      Qt::AlignHCenter);
    // The shortcut is filled in after translation and written the platform's way: on macOS, Qt's
    // CTRL stands for the Command key.
    QLabel *hint = SidebarText::label(tr("Click the document icon on a tab, or press %1, to keep the file in front.")
                                          .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString(QKeySequence::NativeText)),
                                      SidebarText::Emphasis::tertiary, SidebarText::caption(font()), page);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    m_emptyStateButton = new QPushButton(tr("Bookmark Current File"), page);
    m_emptyStateButton->setObjectName(QStringLiteral("bookmarkCurrentFileButton"));
    connect(m_emptyStateButton, &QAbstractButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->toggleBookmarkForActiveDocument();
    });
    column->addWidget(m_emptyStateButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

bool BookmarksPanelView::isSearching() const
{
    // A query of blanks alone counts as no search, so folders keep their stored open state and the
    // clear button stays hidden.
    return !m_search->text().trimmed().isEmpty();
}

std::optional<QUuid> BookmarksPanelView::folderForNewItems() const
{
    if (!m_selection || !m_workspace)
        return std::nullopt;
    // The id can outlive its item, so the library is asked again. No selection, a removed item and
    // a selected file all give no folder.
    const std::optional<BookmarkItem> item = m_workspace->bookmarkLibrary().item(*m_selection);
    if (!item || !item->isFolder())
        return std::nullopt;
    return item->id;
}

QWidget *BookmarksPanelView::currentBody() const
{
    return m_body->currentWidget();
}

BookmarkDrop BookmarksPanelView::dropTarget(std::optional<int> row) const
{
    BookmarkLibrary &library = m_workspace->bookmarkLibrary();
    // A row number past the end is treated like the empty part of the list. Both kinds of drop are
    // told whether a search is on, since the visible rows may then be only part of the tree.
    if (row && *row < m_rows->rows().size())
        return BookmarkDrop::onRow(library, m_rows->row(*row), isSearching());
    return BookmarkDrop::onList(library, isSearching());
}

void BookmarksPanelView::refreshNow()
{
    refresh();
}

void BookmarksPanelView::refresh()
{
    if (!m_workspace)
        return;
    const BookmarkLibrary &library = m_workspace->bookmarkLibrary();
    const QString query = m_search->text();
    // The library gets the query as typed, blanks included, while isSearching() judges it trimmed.
    const QList<BookmarkItem> shown = library.filtered(query);
    const EditorDocument *front = m_workspace->activeDocument();
    // The context holds the library by reference and lives only for this call. With no document in
    // front there is no current file, so only the selection can highlight a row.
    m_rows->setRows(BookmarkRowModel::flatten(
        shown, {library, isSearching(), m_selection, front ? front->url() : std::nullopt}));
    m_clearSearch->setVisible(isSearching());
    m_noMatch->setText(tr("No bookmark matches “%1”.").arg(query));
    // An empty library wins over a failed search: with no bookmarks at all, typing still shows the
    // empty page. With three bookmarks and no match the message appears, otherwise the tree. The
    // cast gives the two unrelated widget types a common one.
    m_body->setCurrentWidget(library.items().isEmpty() ? m_emptyState : shown.isEmpty() ? static_cast<QWidget *>(m_noMatch)
                                                                                           : m_tree);
    refreshToolbar();
}

void BookmarksPanelView::refreshToolbar()
{
    // The caller has already checked the workspace. The document may be null, and is passed on to
    // both questions as it is.
    const EditorDocument *front = m_workspace->activeDocument();
    const bool can = Workspace::canBookmark(front);
    const bool bookmarked = m_workspace->isBookmarked(front);
    const QString key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString(QKeySequence::NativeText);
    // One button both adds and removes, so its symbol and tooltip have to change together with the
    // bookmark's state.
    m_bookmarkButton->setSymbol(bookmarked ? QStringLiteral("bookmark.slash") : QStringLiteral("bookmark"));
    m_bookmarkButton->setToolTip(bookmarked ? tr("Remove the bookmark on the file in front (%1)").arg(key)
                                            : tr("Bookmark the file in front (%1)").arg(key));
    m_bookmarkButton->setEnabled(can);
    m_emptyStateButton->setEnabled(can);
    m_newFolderButton->setToolTip(folderForNewItems() ? tr("New bookmark folder inside the selected one")
                                                      : tr("New bookmark folder"));
}

void BookmarksPanelView::clickRow(int index)
{
    if (!m_workspace || index < 0 || index >= m_rows->rows().size())
        return;
    // A copy, not a reference: refreshNow() can replace the model's rows, which would leave a
    // reference dangling before the lines below use it.
    const BookmarkRow row = m_rows->row(index);
    m_selection = row.item.id;
    refreshNow();
    // The toggle turns the stored state, not the row's isOpen. During a search a closed folder is
    // drawn open, so a click stores it as open and the list looks the same until the search ends.
    // A file is fetched again from the library, and nothing opens if it is gone.
    if (row.item.isFolder())
        m_workspace->bookmarkLibrary().setExpanded(row.item.id, !row.item.isExpanded);
    else if (const std::optional<BookmarkItem> item = m_workspace->bookmarkLibrary().item(row.item.id))
        m_workspace->openBookmark(*item);
}

void BookmarksPanelView::collapseAll()
{
    BookmarkLibrary &library = m_workspace->bookmarkLibrary();
    // The ids are gathered first and the folders closed afterwards, so the library is not changed
    // while its items are being walked. Folders inside closed ones are included.
    QList<QUuid> folders;
    BookmarkLibrary::walk(library.items(), [&folders](const BookmarkItem &item) {
        if (item.isFolder())
            folders << item.id;
    });
    for (const QUuid &id : std::as_const(folders))
        library.setExpanded(id, false);
}

void BookmarksPanelView::showRowMenu(int index, const QPoint &at)
{
    if (!m_workspace || index < 0 || index >= m_rows->rows().size())
        return;
    // The menu works on the library's own item, because the row's copy has had its children
    // removed. The panel's selection stays where it was.
    const std::optional<BookmarkItem> item = m_workspace->bookmarkLibrary().item(m_rows->row(index).item.id);
    if (!item)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    BookmarkActionItems::addTo(*menu, *m_workspace, *item);
    menu->popup(at);
}

QMenu *BookmarksPanelView::buildActionsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bookmarkActionsMenu"));
    BookmarkLibrary &library = m_workspace->bookmarkLibrary();
    // A selection whose item has since been removed ends in the same disabled entry as no
    // selection at all.
    if (const std::optional<BookmarkItem> item = m_selection ? library.item(*m_selection) : std::nullopt)
        BookmarkActionItems::addTo(*menu, *m_workspace, *item);
    else
        menu->addAction(tr("Select a bookmark first"))->setEnabled(false);
    menu->addSeparator();
    connect(menu->addAction(tr("Collapse All Folders")), &QAction::triggered, this, &BookmarksPanelView::collapseAll);
    QAction *removeAll = menu->addAction(tr("Remove All Bookmarks…"));
    removeAll->setEnabled(!library.items().isEmpty());
    connect(removeAll, &QAction::triggered, this, [this] {
        if (m_workspace)
            m_workspace->promptToRemoveAllBookmarks();
    });
    return menu;
}

// The menu for the list's empty part. Its new folder is requested without a parent even when a
// folder is selected, unlike the toolbar's button. The bookmark entry calls the shared toggle, so
// being disabled for a file already bookmarked is what keeps it from removing one. The enabled
// state is settled when the menu is built, which is why a new menu is made for each opening.
QMenu *BookmarksPanelView::buildListMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bookmarkListMenu"));
    connect(menu->addAction(tr("New Folder…")), &QAction::triggered, this, [this] {
        if (m_workspace)
            m_workspace->promptToAddBookmarkFolder(std::nullopt);
    });
    const EditorDocument *front = m_workspace->activeDocument();
    QAction *bookmark = menu->addAction(tr("Bookmark Current File"));
    // This entry only ever adds.
    bookmark->setEnabled(Workspace::canBookmark(front) && !m_workspace->isBookmarked(front));
    connect(bookmark, &QAction::triggered, this, [this] {
        if (m_workspace)
            m_workspace->toggleBookmarkForActiveDocument();
    });
    menu->addSeparator();
    connect(menu->addAction(tr("Collapse All Folders")), &QAction::triggered, this, &BookmarksPanelView::collapseAll);
    connect(menu->addAction(tr("Remove All Bookmarks…")), &QAction::triggered, this, [this] {
        if (m_workspace)
            m_workspace->promptToRemoveAllBookmarks();
    });
    return menu;
}
