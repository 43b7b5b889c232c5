/*
 * Builds the sheet around a three-page stack (failure, loading, list) and keeps its state in a few
 * optionals that showState turns into what is visible. loadCatalog fills the rows or records a
 * failure; install marks one row as installing, hands a copy of its entry to the installer and
 * records the outcome. Both change the state first and then call showState, which is the one place
 * that picks the page and rebuilds the messages. Their callbacks hold a guarded pointer, because
 * the sheet may be closed before an answer arrives.
 */
#include "Views/Plugins/PluginCatalogSheet.h"

#include "Core/Plugins/PluginCatalog.h"
#include "Core/Plugins/PluginCatalogClient.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Plugins/PluginCatalogRowDelegate.h"
#include "Views/Plugins/PluginCatalogRows.h"
#include "Views/Plugins/PluginSheetText.h"
#include "Views/RelativeTime.h"
#include "Views/SheetHost.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace PluginSheetText;

namespace {

// These values are the pages' indexes in the stack, so the pages must be inserted in this order:
// QStackedWidget appends a page whose index is past the end, and inserting the list first would
// put it at 0 instead of 2.
enum Page { failureIndex, loadingIndex, listIndex };

QUrl webPage(const PluginCatalogSite &site)
{
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(PluginCatalogSheet::siteName(site));
    page.setPath(QStringLiteral("/plugins/catalog/"));
    return page;
}

} // namespace

PluginCatalogSheet::PluginCatalogSheet(PluginManager &plugins, PluginCatalogSite site, Installer installer,
                                       std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_plugins(&plugins), m_site(std::move(site)), m_installer(std::move(installer)),
      m_dismiss(std::move(dismiss)), m_rows(new PluginCatalogRows(plugins, this))
{
    setObjectName(QStringLiteral("pluginCatalogSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addWidget(header());

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("catalogList"));
    m_list->setModel(m_rows);
    m_delegate = new PluginCatalogRowDelegate(*m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of thousands of entries are measured a batch at a time between events.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setMouseTracking(true);
    connect(m_delegate, &PluginCatalogRowDelegate::installRequested, this, &PluginCatalogSheet::install);

    m_content = new QStackedWidget;
    m_content->insertWidget(failureIndex, failurePage());
    m_content->insertWidget(loadingIndex, loadingPage());
    m_content->insertWidget(listIndex, m_list);
    layout->addWidget(m_content, 1);

    m_messages = new QVBoxLayout;
    m_messages->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_messages);
    layout->addWidget(footer());

    // The delegate's phase wraps after 12 steps, so at 80 ms a step one turn takes 960 ms.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_delegate->advance();
        // advance() only changes a number inside the delegate and no model data, so the visible
        // rows have to be repainted by hand.
        m_list->viewport()->update();
    });
    // Comes after every part is built, since showState uses the stack, the failure text, the
    // "Updated" label and the messages layout without checking them. load() is not needed here:
    // there is nothing to clear yet.
    showState();
    loadCatalog();
}

void PluginCatalogSheet::present(Workspace &workspace)
{
    // One sheet at a time; a second catalogue sheet would fetch the catalogue twice.
    if (!SheetHost::openPanels().isEmpty())
        return;
    // The installer is kept by the sheet and called later, when the workspace may be gone. The
    // guarded pointer then turns the request into an error passed to the completion, so the sheet
    // still leaves its installing state.
    const QPointer<Workspace> window(&workspace);
    Installer installer = [window](const PluginCatalogItem &item, PluginInstallCompletion completion) {
        if (!window)
            return completion(std::unexpected(PluginInstallError::saying(tr("This window has gone."))));
        window->install(item, std::move(completion));
    };
    PluginManager &plugins = workspace.plugins();
    SheetHost::present(size, [&](const SheetHost::Dismiss &dismiss) {
        return new PluginCatalogSheet(plugins, WindowPlugins::catalogSite(), installer, dismiss);
    });
}

// A local folder, an empty host or the local host all give the application's organization domain,
// or the fixed name when that is unset. Any other catalogue host is returned as it is. The web
// link uses the result as its URL host, so it must stay a bare host name.
QString PluginCatalogSheet::siteName(const PluginCatalogSite &site)
{
    // The shipped catalogue has no host of its own: it is the maker's, reviewed on its site.
    if (site.localFolder || site.catalogHost.isEmpty() || site.catalogHost == PluginCatalogSite::localHost)
        return QCoreApplication::organizationDomain().isEmpty() ? QStringLiteral("halvenor.com")
                                                                : QCoreApplication::organizationDomain();
    return site.catalogHost;
}

void PluginCatalogSheet::load()
{
    // Both the date and the failure have to be cleared before showState, or the old page would
    // stay up instead of the loading one. Messages about installs are left alone.
    m_rows->setItems({});
    m_generatedAt.reset();
    m_catalogFailure.reset();
    showState();
    loadCatalog();
}

void PluginCatalogSheet::loadCatalog()
{
    // The answer may come after the sheet is deleted, so the callback checks this pointer before
    // it touches a member.
    const QPointer<PluginCatalogSheet> sheet(this);
    PluginCatalogClient(m_site).load([sheet](const std::expected<PluginCatalog, PluginCatalogError> &catalog) {
        if (!sheet)
            return;
        if (catalog) {
            sheet->m_generatedAt = catalog->generatedAt;
            sheet->m_rows->setItems(catalog->plugins);
        } else {
            sheet->m_catalogFailure = catalog.error().description();
        }
        sheet->showState();
    });
}

void PluginCatalogSheet::install(int row)
{
    // The row is checked again here because install() is public. The enabled role is also what
    // keeps installs to one at a time: it is false for all rows while an id is set.
    if (row < 0 || row >= m_rows->rowCount() || !m_rows->index(row).data(PluginCatalogRows::buttonEnabled).toBool())
        return;
    // A copy, not a reference into the model, so the entry stays valid if the rows are replaced
    // while the installer is using it.
    const PluginCatalogItem item = m_rows->items().at(row);
    // All the installing state is set before the installer is called, because the completion can
    // run at once, as it does when the window has gone. Set afterwards, the id would never be
    // cleared, leaving every button disabled and the spinner running.
    m_rows->setInstallingID(item.id);
    m_installFailure.reset();
    m_installedMessage.reset();
    m_spinner.start();
    showState();
    const QPointer<PluginCatalogSheet> sheet(this);
    m_installer(item, [sheet, title = item.title](const std::expected<PluginBundle, PluginInstallError> &installed) {
        if (!sheet)
            return;
        // A cancelled install sets neither message, so the sheet goes back to how it looked with
        // nothing to report.
        if (installed)
            sheet->m_installedMessage = installed->manifest.name + u' ' + installed->manifest.version + tr(" is installed.");
        else if (!installed.error().isCancelled)
            sheet->m_installFailure = tr("Could not install %1: %2").arg(title, installed.error().description());
        sheet->m_spinner.stop();
        // Clearing the id enables the buttons again, for those rows that canInstall still accepts.
        sheet->m_rows->setInstallingID(std::nullopt);
        sheet->showState();
    });
}

// Derives everything visible from the optionals, so it can be called after any change. A failure
// takes precedence over a date; with neither set the loading page shows. An empty catalogue that
// loaded has a date, so it shows an empty list and not the loading page.
void PluginCatalogSheet::showState()
{
    const bool loaded = !m_catalogFailure && m_generatedAt;
    m_content->setCurrentIndex(m_catalogFailure ? failureIndex : loaded ? listIndex : loadingIndex);
    if (m_catalogFailure)
        m_failureText->setText(*m_catalogFailure);
    m_updated->setVisible(loaded);
    if (loaded)
        m_updated->setText(tr("Updated ") + RelativeTime::relative(*m_generatedAt));
    // Messages are rebuilt from nothing each time. A layout item does not own its widget, so both
    // are deleted; deleting only the item would leave the old label on the sheet.
    while (QLayoutItem *item = m_messages->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_installedMessage) {
        QWidget *message = symbolLabel(QStringLiteral("checkmark.circle.fill"), oneLine(*m_installedMessage), Size::caption, Tone::green);
        message->setObjectName(QStringLiteral("installedMessage"));
        m_messages->addWidget(message);
    }
    if (m_installFailure) {
        QWidget *message = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), oneLine(*m_installFailure, 1000),
                                       Size::caption, Tone::red);
        message->setObjectName(QStringLiteral("installFailure"));
        m_messages->addWidget(message);
    }
}

QWidget *PluginCatalogSheet::header()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(tr("Get Plugins"), Size::headline));
    titles->addWidget(label(tr("Reviewed releases from ") + siteName(m_site), Size::caption, Tone::secondary));
    layout->addLayout(titles);
    layout->addStretch();
    m_updated = label(QString(), Size::caption2, Tone::tertiary);
    m_updated->setObjectName(QStringLiteral("updated"));
    layout->addWidget(m_updated, 0, Qt::AlignTop);
    return row;
}

QWidget *PluginCatalogSheet::failurePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("catalogFailure"));
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(5);
    lines->addWidget(label(tr("The catalog could not be loaded."), Size::body, Tone::primary, true));
    m_failureText = wrapping(QString(), Size::caption, Tone::secondary);
    m_failureText->setObjectName(QStringLiteral("reason"));
    lines->addWidget(m_failureText);
    auto *again = new QPushButton(tr("Try Again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    // In a dialog an auto-default button takes over Return while it has focus; turning that off
    // here and on the web link leaves Return to "Done".
    again->setAutoDefault(false);
    connect(again, &QPushButton::clicked, this, &PluginCatalogSheet::load);
    lines->addWidget(again, 0, Qt::AlignLeft);
    lines->addStretch();
    return page;
}

QWidget *PluginCatalogSheet::loadingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("catalogLoading"));
    auto *lines = new QVBoxLayout(page);
    lines->addStretch();
    auto *progress = new QProgressBar;
    // Equal minimum and maximum make QProgressBar show a busy indicator, as no progress figure is
    // available.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    lines->addWidget(progress, 0, Qt::AlignHCenter);
    lines->addWidget(label(tr("Loading plugin catalog…"), Size::caption, Tone::secondary), 0, Qt::AlignHCenter);
    lines->addStretch();
    return page;
}

QWidget *PluginCatalogSheet::footer()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *web = new QPushButton(tr("View catalog on the web"));
    web->setObjectName(QStringLiteral("viewOnWeb"));
    web->setFlat(true);
    web->setAutoDefault(false);
    web->setCursor(Qt::PointingHandCursor);
    // Changes a copy of the palette and sets it on this button alone, so other buttons keep their
    // text colour.
    QPalette linkColours = web->palette();
    linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
    web->setPalette(linkColours);
    connect(web, &QPushButton::clicked, this, [page = webPage(m_site)] { QDesktopServices::openUrl(page); });
    auto *done = new QPushButton(tr("Done"));
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(true);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a sheet built without a dismiss callback
        // ignores the click.
        if (m_dismiss)
            m_dismiss();
    });
    layout->addWidget(web);
    layout->addStretch();
    layout->addWidget(done);
    return row;
}
