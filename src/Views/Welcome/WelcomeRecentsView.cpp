/*
 * Turns stored paths into columns of clickable rows. gather() cuts the lists to length and looks
 * up bookmark names, show() rebuilds the columns when the lists or colours differ from the last
 * ones, and a click passes the row's full path to m_open. arrangeFor() then chooses the direction
 * from the number of columns show() counted, so it has to be called again after a rebuild that
 * changes that number.
 */
#include "Views/Welcome/WelcomeRecentsView.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Views/Welcome/WelcomeButton.h"
#include "Views/Welcome/WelcomeView.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

namespace {

constexpr int sideBySideSpacing = 36;
constexpr int stackedSpacing = 14;

// The separator is part of the test so that only whole folder names match: with a home of
// /home/ann, /home/ann/a.txt becomes ~/a.txt, while /home/anna/a.txt stays as it is.
QString withHomeAbbreviated(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + u'/'))
        return u"~"_qs + path.mid(home.size());
    return path;
}

// A tooltip shown as the text it is, whatever it holds.
QString plainTooltip(const QString &text)
{
    // The paragraph makes Qt read the tooltip as rich text, so the escapes turn back into the
    // characters they stand for, and the style keeps runs of spaces as they are.
    return u"<p style='white-space:pre'>"_qs + text.toHtmlEscaped() + u"</p>"_qs;
}

} // namespace

WelcomeRecentsView::WelcomeRecentsView(std::function<void(const QString &path)> open, QWidget *parent)
    : QWidget(parent)
    , m_open(std::move(open))
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setObjectName(u"welcomeRecents"_qs);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(sideBySideSpacing);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

WelcomeRecentsView::Lists WelcomeRecentsView::gather(const QStringList &recentFiles, const QStringList &recentProjects,
                                                     const BookmarkLibrary &bookmarks)
{
    // The values follow the order of the fields in Lists: bookmarks, files, projects, then the
    // names, filled in below. mid() copes with a list shorter than the limit.
    Lists lists{bookmarks.bookmarkedPaths().mid(0, bookmarkRows), recentFiles.mid(0, fileRows),
                recentProjects.mid(0, projectRows), {}};
    // Only the bookmarks kept above are looked up. One with an empty name gets no entry, and
    // show() then falls back to the last part of its path.
    for (const QString &path : std::as_const(lists.bookmarks))
        if (const std::optional<BookmarkItem> item = bookmarks.item(QUrl::fromLocalFile(path)); item && !item->name.isEmpty())
            lists.bookmarkNames.insert(path, item->name);
    return lists;
}

void WelcomeRecentsView::show(const Lists &lists, const PaneColours &theme)
{
    // m_built lets the first call through even when the lists are empty and the colours equal the
    // defaults. Returning early keeps the existing rows, and with them the keyboard's place.
    if (m_built && lists == m_lists && theme == m_theme)
        return;
    m_built = true;
    m_lists = lists;
    m_theme = theme;
    // Later, since the button clicked may be among them.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget. The widget is hidden at once so that
        // the old row is not seen beside the new ones until its deletion.
        if (QWidget *gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    const QHash<QString, QString> names = lists.bookmarkNames;
    // The comparison ignores case, so both a.code-workspace and A.CODE-WORKSPACE get the workspace
    // icon.
    const auto workspaceFile = [](const QString &path) { return QFileInfo(path).suffix().toLower() == u"code-workspace"_qs; };
    struct Column {
        QString title;
        // A reference into `lists`, good for this call only. The rows copy the paths they need.
        const QStringList &paths;
        std::function<QString(const QString &)> name;
        std::function<QString(const QString &)> symbol;
    };
    const Column columns[]{
        {tr("Bookmarks"), lists.bookmarks, [names](const QString &path) { return names.value(path, WelcomeView::lastComponent(path)); },
         [](const QString &) { return u"bookmark"_qs; }},
        {tr("Recent Files"), lists.files, &WelcomeView::lastComponent, [](const QString &) { return u"doc"_qs; }},
        {tr("Recent Projects"), lists.projects, &WelcomeView::projectName,
         [workspaceFile](const QString &path) { return workspaceFile(path) ? u"square.stack.3d.up"_qs : u"folder"_qs; }},
    };
    // Empty lists get no column and are not counted, so the width needed in arrangeFor() falls
    // with them.
    m_columns = 0;
    for (const Column &each : columns)
        if (!each.paths.isEmpty()) {
            m_layout->addWidget(column(each.title, each.paths, each.name, each.symbol), 0, Qt::AlignTop);
            ++m_columns;
        }
}

bool WelcomeRecentsView::isEmpty() const
{
    return m_columns == 0;
}

void WelcomeRecentsView::arrangeFor(int width)
{
    // Three columns need 3 * 220 + 2 * 36 = 732, two need 476 and one 220. The max() keeps the
    // count of gaps from going to -1 when there are no columns.
    const bool fits = width >= m_columns * columnWidth + std::max(0, m_columns - 1) * sideBySideSpacing;
    const QBoxLayout::Direction direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The constructor sets the side-by-side direction and its matching spacing, so returning here
    // never leaves the wrong spacing behind.
    if (m_layout->direction() == direction)
        return;
    m_layout->setDirection(direction);
    m_layout->setSpacing(fits ? sideBySideSpacing : stackedSpacing);
}

bool WelcomeRecentsView::isSideBySide() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

QWidget *WelcomeRecentsView::column(const QString &title, const QStringList &paths,
                                    const std::function<QString(const QString &)> &name,
                                    const std::function<QString(const QString &)> &symbol)
{
    auto *column = new QWidget(this);
    column->setObjectName(title);
    column->setFixedWidth(columnWidth);
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto *heading = new QLabel(title, column);
    heading->setTextFormat(Qt::PlainText);
    QFont caption = heading->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::DemiBold);
    heading->setFont(caption);
    QPalette secondary = heading->palette();
    // One palette serves both kinds of widget: the heading draws with WindowText, dimmed, and the
    // rows with ButtonText at full strength.
    secondary.setColor(QPalette::WindowText, m_theme.foregroundAt(0.6));
    secondary.setColor(QPalette::ButtonText, m_theme.foreground);
    heading->setPalette(secondary);
    rows->addWidget(heading);
    for (const QString &path : paths) {
        auto *row = new WelcomeButton(WelcomeButton::Style::link, column);
        row->setIcon(WelcomeButton::symbol(symbol(path)));
        row->setPalette(secondary);
        // The icon is already set, as setPlainLabel() subtracts its width. What the shortening
        // drops can still be read in the tooltip.
        row->setPlainLabel(name(path), columnWidth);
        row->setToolTip(plainTooltip(withHomeAbbreviated(path)));
        row->setProperty("path", path);
        connect(row, &QPushButton::clicked, this, [this, path] { m_open(path); });
        rows->addWidget(row);
    }
    return column;
}
