#pragma once

#include "Core/Plugins/PluginCatalogSite.h"
#include "Core/Plugins/PluginInstallError.h"

#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class PluginCatalogRowDelegate;
class PluginCatalogRows;
class PluginManager;
class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;
class Workspace;
struct PluginCatalogItem;

// The "Get Plugins" sheet: the reviewed catalogue, fetched afresh each time it opens and never
// kept, one row per entry with an install button that says what it would do to the copy
// installed now, and one install at a time handed to the window, with how it went. Main thread
// only.
class PluginCatalogSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize size{620, 560};
    using Installer = std::function<void(const PluginCatalogItem &item, PluginInstallCompletion completion)>;

    PluginCatalogSheet(PluginManager &plugins, PluginCatalogSite site, Installer installer, std::function<void()> dismiss,
                       QWidget *parent = nullptr);

    // Shows the window's catalogue sheet, unless a sheet is up already.
    static void present(Workspace &workspace);

    // The name of the maker's site that the header and the web link give.
    static QString siteName(const PluginCatalogSite &site);

    // Starts loading again from nothing ("Try Again").
    void load();
    // Installs the entry in that row, when its button is enabled.
    void install(int row);

    PluginCatalogRows *rows() const { return m_rows; }
    QListView *list() const { return m_list; }
    PluginCatalogRowDelegate *delegate() const { return m_delegate; }
    QStackedWidget *content() const { return m_content; }
    const std::optional<QString> &catalogFailure() const { return m_catalogFailure; }
    const std::optional<QString> &installFailure() const { return m_installFailure; }
    const std::optional<QString> &installedMessage() const { return m_installedMessage; }
    QLabel *updatedLabel() const { return m_updated; }

private:
    void loadCatalog();
    void showState();
    QWidget *header();
    QWidget *failurePage();
    QWidget *loadingPage();
    QWidget *footer();

    QPointer<PluginManager> m_plugins;
    PluginCatalogSite m_site;
    Installer m_installer;
    std::function<void()> m_dismiss;

    std::optional<QDateTime> m_generatedAt;
    std::optional<QString> m_catalogFailure;
    std::optional<QString> m_installFailure;
    std::optional<QString> m_installedMessage;

    PluginCatalogRows *m_rows;
    QListView *m_list = nullptr;
    PluginCatalogRowDelegate *m_delegate = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_updated = nullptr;
    QLabel *m_failureText = nullptr;
    QVBoxLayout *m_messages = nullptr;
    QTimer m_spinner;
};
