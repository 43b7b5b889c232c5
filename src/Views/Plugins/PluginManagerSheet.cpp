/*
 * Shows the window's plug-ins and passes the user's choices on to the manager and its preferences.
 * A change in either asks m_refresh for a rebuild: rebuildList() replaces the whole list,
 * addRows() fills it in batches, and showSelection() then brings the row tints, permissions panel,
 * log and tab order into line with m_selection. Switching, reloading and uninstalling do not touch
 * the rows themselves; the result comes back through the changed signals. The manager is held by a
 * QPointer because it may go before the sheet does.
 */
#include "Views/Plugins/PluginManagerSheet.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/FileManager.h"
#include "Views/Plugins/PluginManagerRow.h"
#include "Views/Plugins/PluginPermissionsView.h"
#include "Views/Plugins/PluginSheetText.h"
#include "Views/SheetHost.h"

#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace PluginSheetText;

namespace {

QString shownLog(const QStringList &lines)
{
    QStringList shown;
    shown.reserve(lines.size());
    // The mark comes on top of the limit: a line of 2500 characters shows its first 2000 and then
    // "…".
    for (const QString &line : lines)
        shown.append(line.size() > PluginManagerSheet::longestLogLine ? line.left(PluginManagerSheet::longestLogLine) + u'…'
                                                                        : line);
    return shown.join(u'\n');
}

QPushButton *button(const QString &title, const char *name)
{
    auto *made = new QPushButton(title);
    made->setObjectName(QString::fromLatin1(name));
    // An auto-default button in a dialog takes Return while it has the focus. With that off,
    // Return stays with Done, which buttonRow() makes the default.
    made->setAutoDefault(false);
    return made;
}

} // namespace

PluginManagerSheet::PluginManagerSheet(PluginManager &plugins, AlertPresenter &alerts, PluginSheetActions actions,
                                       std::function<void()> dismiss, std::optional<QString> selection, QWidget *parent)
    : QWidget(parent), m_plugins(&plugins), m_alerts(alerts), m_actions(std::move(actions)), m_dismiss(std::move(dismiss)),
      m_selection(std::move(selection)), m_refresh(this, [this] { rebuild(); }), m_moreRows(this, [this] {
          addRows(laterRows);
          showSelection();
      })
{
    setObjectName(QStringLiteral("pluginManagerSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addWidget(label(tr("Plugins"), Size::headline));

    // The empty state and the list share the same place and stretch; rebuild() shows one and hides
    // the other.
    m_empty = emptyState();
    layout->addWidget(m_empty, 1);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("pluginList"));
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list, 1);

    // Keeps the place between list and log for the permissions panel, which showSelection() makes
    // and removes as the selection changes.
    m_permissionsSlot = new QVBoxLayout;
    m_permissionsSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_permissionsSlot);

    m_logBlock = new QWidget;
    auto *logLines = new QVBoxLayout(m_logBlock);
    logLines->setContentsMargins(0, 0, 0, 0);
    logLines->setSpacing(4);
    logLines->addWidget(label(tr("Log"), Size::subheadline, Tone::primary, true));
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setFixedHeight(70);
    m_log->document()->setDocumentMargin(6);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_log->setFont(textFont(mono, Size::caption));
    logLines->addWidget(m_log);
    layout->addWidget(m_logBlock);

    layout->addWidget(buttonRow());

    // The rebuild is requested, not run here. The change may come from a row's own switch, and
    // rebuildList() destroys that row, which must not happen while its signal is still being
    // delivered.
    connect(&plugins, &PluginManager::changed, this, [this] { m_refresh.request(); });
    if (PluginPreferences *preferences = plugins.preferences())
        connect(preferences, &PluginPreferences::changed, this, [this] { m_refresh.request(); });
    // Comes last because it reaches into everything made above: the list, the log block and,
    // through orderTabs(), the buttons.
    rebuild();
}

void PluginManagerSheet::present(Workspace &workspace, const std::optional<QString> &selectedPluginID)
{
    const QList<QDialog *> open = SheetHost::openPanels();
    for (QDialog *panel : open)
        if (auto *shown = panel->findChild<PluginManagerSheet *>()) {
            // Asked for without a plug-in, the sheet already up keeps the selection it has.
            if (selectedPluginID)
                shown->select(selectedPluginID);
            return;
        }
    // One sheet at a time: another one up now is the user's to finish first.
    if (!open.isEmpty())
        return;
    // The actions hold the window weakly: run() queues them until after the sheet is dismissed,
    // and the window may have closed by then.
    const QPointer<Workspace> window(&workspace);
    PluginSheetActions actions;
    actions.showCatalog = [window] {
        if (window)
            window->showPluginCatalog();
    };
    actions.installPanel = [window] {
        if (window)
            window->installPluginPanel();
    };
    actions.presentError = [window](const QString &message) {
        if (window)
            window->presentError(message);
    };
    actions.reveal = [](const QString &path) { FileManager::showItem(QUrl::fromLocalFile(path)); };
    PluginManager &plugins = workspace.plugins();
    AlertPresenter &alerts = workspace.alerts();
    PluginManagerSheet *shown = nullptr;
    // The builder captures these locals by reference and fills in `shown`, so it relies on being
    // called before present() returns. If it is not called, `shown` stays null and no focus is
    // set.
    SheetHost::present(size, [&](const SheetHost::Dismiss &dismiss) {
        shown = new PluginManagerSheet(plugins, alerts, actions, dismiss, selectedPluginID);
        return shown;
    });
    if (shown)
        shown->takeFirstFocus();
}

void PluginManagerSheet::select(const std::optional<QString> &pluginID)
{
    // The id need not have a row yet. It is kept, and the showSelection() that follows each later
    // batch picks the row up once it is made. An empty optional clears the selection.
    m_selection = pluginID;
    showSelection();
}

PluginManagerRow *PluginManagerSheet::row(const QString &pluginID) const
{
    // Gives null for a plug-in whose batch has not been built yet, as well as for an unknown id.
    return m_list->widget() ? m_list->widget()->findChild<PluginManagerRow *>(QStringLiteral("row:") + pluginID) : nullptr;
}

PluginPermissionsView *PluginManagerSheet::permissions() const
{
    return m_permissions;
}

void PluginManagerSheet::rebuild()
{
    if (!m_plugins)
        return;
    const bool empty = m_plugins->isEmpty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // The new rows start out unselected, so showSelection() has to follow.
    rebuildList();
    showSelection();
}

void PluginManagerSheet::rebuildList()
{
    // Read while the old rows still stand. addRows() puts it back after the last batch, since a
    // list that is still short would clamp it to a smaller value.
    m_scrollTo = m_list->verticalScrollBar()->value();
    // The keyboard stays on the switch it was on, which is made again with its row.
    m_focusTo.reset();
    for (PluginManagerRow *row : m_list->findChildren<PluginManagerRow *>())
        if (row->toggle()->hasFocus())
            m_focusTo = row->bundle().id();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pluginRows"));
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(6, 6, 6, 6);
    m_rows->setSpacing(2);
    // Both are snapshots that the later batches draw from. A rebuild in between replaces them
    // together with the layout, so a batch still pending goes on with the new list.
    m_unbuilt = m_plugins->installed();
    m_disabledNow = m_plugins->preferences() ? m_plugins->preferences()->disabledIDs() : QSet<QString>{};
    if (!m_unbuilt.isEmpty())
        m_rows->addWidget(label(tr("Installed"), Size::caption, Tone::secondary, true));
    // Rows are inserted here, ahead of the failures and the stretch added below. With the heading
    // at 0, the first twelve rows take 1 to 12 and the next batch starts at 13.
    m_nextRowAt = m_rows->count();
    const QList<PluginManager::Failure> &failures = m_plugins->failures();
    if (!failures.isEmpty())
        m_rows->addWidget(label(tr("Did Not Load"), Size::caption, Tone::secondary, true));
    for (const PluginManager::Failure &failure : failures)
        m_rows->addWidget(failureRow(failure.name, failure.message));
    m_rows->addStretch();
    // The scroll area deletes its previous content here, and the old rows with it; pointers to
    // them must not be kept across a rebuild.
    m_list->setWidget(content);
    addRows(firstRows);
}

// Takes bundles off the front of m_unbuilt and asks for another turn while some remain. Sixty
// plug-ins come as 12, then 25, then the last 23.
void PluginManagerSheet::addRows(qsizetype count)
{
    // m_rows is a QPointer, so it turns null when the content that owns the layout is destroyed.
    if (!m_rows)
        return;
    for (; count > 0 && !m_unbuilt.isEmpty(); --count) {
        const PluginBundle bundle = m_unbuilt.takeFirst();
        auto *row = new PluginManagerRow(bundle, *m_plugins, !m_disabledNow.contains(bundle.id()));
        connect(row, &PluginManagerRow::chosen, this, [this](const QString &id) { select(id); });
        connect(row, &PluginManagerRow::switched, this, &PluginManagerSheet::setEnabled);
        // contextMenu() returns null for a built-in plug-in, so such a row must not get the
        // handler, which uses the menu unchecked.
        if (!bundle.isBuiltIn) {
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row](const QPoint &at) {
                QMenu *menu = contextMenu(row->bundle());
                // contextMenu() leaves the menu to its caller; popup() returns at once, so the
                // menu deletes itself on closing.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(row->mapToGlobal(at));
            });
        }
        m_rows->insertWidget(m_nextRowAt++, row);
        // This reason keeps the row's event filter from taking the restored focus for a Tab press
        // and changing the selection.
        if (m_focusTo && bundle.id() == *m_focusTo)
            row->toggle()->setFocus(Qt::OtherFocusReason);
    }
    if (!m_unbuilt.isEmpty()) {
        m_moreRows.request();
        return;
    }
    m_list->verticalScrollBar()->setValue(m_scrollTo);
}

QWidget *PluginManagerSheet::failureRow(const QString &name, const QString &message)
{
    // A plain widget rather than a PluginManagerRow, so the searches for rows in selection, focus
    // and tab order pass it by.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("failure"));
    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(6, 2, 6, 2);
    lines->setSpacing(2);
    lines->addWidget(label(oneLine(name), Size::body, Tone::primary, true));
    lines->addWidget(wrapping(message, Size::caption, Tone::red));
    return row;
}

void PluginManagerSheet::showSelection()
{
    if (!m_plugins)
        return;
    std::optional<PluginBundle> selected;
    // The permissions need the selected plug-in's row, as the bundle is taken from it; the log
    // further down is looked up by id alone.
    for (PluginManagerRow *row : m_list->findChildren<PluginManagerRow *>()) {
        const bool isSelected = m_selection && row->bundle().id() == *m_selection;
        row->setSelected(isSelected);
        if (isSelected) {
            selected = row->bundle();
            m_list->ensureWidgetVisible(row, 0, 0);
        }
    }
    // A new panel for each plug-in, so nothing typed for one is ever seen beside another.
    const bool showsPermissions = selected && selected->manifest.asksForSomething();
    // A panel whose bundle is unchanged stays, so a refresh does not wipe what is being typed in
    // it. The old one is hidden because deleteLater() leaves it alive until a later turn, and the
    // pointer is cleared so that the next step can make a new one.
    if (m_permissions && (!showsPermissions || m_permissions->bundle() != *selected)) {
        m_permissions->hide();
        m_permissions->deleteLater();
        m_permissions = nullptr;
    }
    if (showsPermissions && !m_permissions) {
        m_permissions = new PluginPermissionsView(*selected, *m_plugins);
        // The panel's rows can change without a new selection, and the tab chain has to take in
        // the new ones.
        connect(m_permissions, &PluginPermissionsView::rowsRebuilt, this, &PluginManagerSheet::orderTabs);
        m_permissionsSlot->addWidget(m_permissions);
    }
    const PluginRuntime *runtime = m_selection ? m_plugins->runtime(*m_selection) : nullptr;
    const bool showsLog = runtime && !runtime->log().isEmpty();
    m_logBlock->setVisible(showsLog);
    if (showsLog) {
        const QString text = shownLog(runtime->log());
        // Setting the same text again would lose the reader's scroll position and text selection.
        if (text != m_log->toPlainText())
            m_log->setPlainText(text);
    } else {
        m_log->clear();
    }
    orderTabs();
}

void PluginManagerSheet::orderTabs()
{
    QList<QWidget *> order;
    // Rows are found in the order they were added, which is their order in the list.
    for (PluginManagerRow *row : m_list->findChildren<PluginManagerRow *>())
        order.append(row->toggle());
    if (m_permissions)
        order.append(m_permissions->focusOrder());
    order.append(m_log);
    order.append(m_buttons);
    // setTabOrder() links two widgets at a time, so the chain is built from neighbours: first to
    // second, second to third and so on. Tab skips the log while its block is hidden.
    for (qsizetype index = 1; index < order.size(); ++index)
        setTabOrder(order.at(index - 1), order.at(index));
}

void PluginManagerSheet::takeFirstFocus()
{
    // Done, the last of m_buttons, is the fallback when there is neither a permissions field nor a
    // row.
    QWidget *first = m_buttons.value(m_buttons.size() - 1);
    if (m_permissions && !m_permissions->focusOrder().isEmpty())
        first = m_permissions->focusOrder().constFirst();
    else if (const auto rows = m_list->findChildren<PluginManagerRow *>(); !rows.isEmpty())
        first = rows.constFirst()->toggle();
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void PluginManagerSheet::setEnabled(const QString &pluginID, bool on)
{
    // Stores the choice only. The row's new status line comes with the rebuild that the
    // preferences' changed signal asks for.
    if (m_plugins && m_plugins->preferences())
        m_plugins->preferences()->setEnabled(pluginID, on);
}

QMenu *PluginManagerSheet::contextMenu(const PluginBundle &bundle)
{
    if (bundle.isBuiltIn)
        return nullptr;
    auto *menu = new QMenu(this);
    // The path and the bundle are copied into the actions, because a rebuild may destroy the row
    // they came from while the menu is open.
    connect(menu->addAction(tr("Reveal in File Manager")), &QAction::triggered, this, [this, path = bundle.path] {
        if (m_actions.reveal)
            m_actions.reveal(path);
    });
    connect(menu->addAction(tr("Uninstall…")), &QAction::triggered, this, [this, bundle] { confirmUninstall(bundle); });
    return menu;
}

void PluginManagerSheet::confirmUninstall(const PluginBundle &bundle)
{
    if (!m_plugins)
        return;
    Alert question;
    question.messageText = tr("Uninstall “%1”?").arg(oneLine(bundle.manifest.name));
    question.informativeText = tr("Its folder is deleted from %1.").arg(m_plugins->directory());
    question.buttons = {tr("Uninstall"), tr("Cancel")};
    // The answer is an index into `buttons`, so 0 is Uninstall and anything else leaves the
    // plug-in alone. The manager is checked again because it may have gone while the question was
    // up.
    if (m_alerts.present(question) != 0 || !m_plugins)
        return;
    if (const auto removed = m_plugins->uninstall(bundle); !removed && m_actions.presentError)
        m_actions.presentError(tr("Could not uninstall that plugin.") + u'\n' + removed.error().description());
}

QWidget *PluginManagerSheet::emptyState()
{
    auto *state = new QWidget;
    state->setObjectName(QStringLiteral("emptyState"));
    auto *lines = new QVBoxLayout(state);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    lines->addWidget(label(tr("No plugins are installed."), Size::body, Tone::secondary));
    lines->addWidget(wrapping(tr("Install from the reviewed catalog, a .halvenorplugin.zip file, or an expanded plugin "
                                 "folder. Reveal Folder opens where plugins live."),
                              Size::caption, Tone::secondary));
    lines->addStretch();
    return state;
}

QWidget *PluginManagerSheet::buttonRow()
{
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton *reveal = button(tr("Reveal Folder"), "revealFolder");
    QPushButton *reload = button(tr("Reload"), "reload");
    QPushButton *getPlugins = button(tr("Get Plugins…"), "getPlugins");
    QPushButton *install = button(tr("Install…"), "install");
    QPushButton *done = button(tr("Done"), "done");
    done->setAutoDefault(true);
    done->setDefault(true);
    for (QPushButton *each : {reveal, reload, getPlugins, install})
        buttons->addWidget(each);
    // The order matters: orderTabs() follows it, and takeFirstFocus() expects Done at the end.
    m_buttons = {reveal, reload, getPlugins, install, done};
    buttons->addStretch();
    buttons->addWidget(done);
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (!m_plugins)
            return;
        // A folder that cannot be made is asked for all the same: the file manager says why.
        m_plugins->createDirectoryIfNeeded();
        if (m_actions.reveal)
            m_actions.reveal(m_plugins->directory());
    });
    connect(reload, &QPushButton::clicked, this, [this] {
        if (m_plugins)
            m_plugins->reload();
    });
    connect(getPlugins, &QPushButton::clicked, this, [this] { run(m_actions.showCatalog); });
    connect(install, &QPushButton::clicked, this, [this] { run(m_actions.installPanel); });
    // An empty action makes run() just dismiss the sheet.
    connect(done, &QPushButton::clicked, this, [this] { run({}); });
    return row;
}

void PluginManagerSheet::run(const std::function<void()> &action) const
{
    // The action is queued on the application object, not on this sheet, so the sheet's
    // destruction does not cancel it.
    if (m_dismiss)
        m_dismiss();
    // On a later turn, once this sheet is gone: the next one must not find it still up.
    if (action)
        QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
}
