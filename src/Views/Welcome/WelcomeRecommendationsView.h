#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginInstallError.h"
#include "Core/Plugins/RecommendedPlugin.h"
#include "Views/PaneColours.h"

#include <QWidget>

#include <expected>
#include <optional>

class QVBoxLayout;
class Workspace;

// The welcome screen's recommended plug-ins still to install, each installed from the reviewed
// catalogue with one click, and how the last install went. One install at a time: every row
// waits while one runs. What it shows of an install lives only while the page is on display.
class WelcomeRecommendationsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sectionWidth = 476;

    explicit WelcomeRecommendationsView(Workspace &workspace, QWidget *parent = nullptr);

    // The ids of the plug-ins installed in the window.
    QSet<QString> installedRecommendations() const;
    // Rebuilds when the outstanding list, the install state or the colours changed.
    void refresh(const PaneColours &theme);
    // Whether any recommendation is still to offer.
    bool hasOutstanding() const { return !m_shown.isEmpty(); }
    // Forgets the install state: the page went off display, and a result arriving now is not
    // shown.
    void forgetInstall();
    const std::optional<QString> &installNote() const { return m_installNote; }

signals:
    // The rows were made again.
    void rebuilt();

private:
    void choose(const RecommendedPlugin &recommended);
    void finish(const RecommendedPlugin &recommended, const std::expected<PluginBundle, PluginInstallError> &result);
    void rebuild();
    QWidget *heading();
    QWidget *recommendationRow(const RecommendedPlugin &recommended);
    QWidget *note();

    Workspace &m_workspace;
    QVBoxLayout *m_layout;
    PaneColours m_theme;
    QList<RecommendedPlugin> m_shown;
    bool m_built = false;
    std::optional<QString> m_installingID;
    std::optional<QString> m_installNote;
    bool m_installFailed = false;
    // The install was started from the keyboard, which goes to the section once it ends.
    bool m_keyboardReturns = false;
    // Counts the times the page went away, so that an install started before is not reported.
    int m_display = 0;
};
