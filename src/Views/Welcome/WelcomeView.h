#pragma once

#include "Platform/NextTurn.h"
#include "Views/PaneColours.h"

#include <QScrollArea>

class QCheckBox;
class QLabel;
class WelcomeButton;
class WelcomeRecentsView;
class WelcomeRecommendationsView;
class Workspace;

// What an editor window shows with nothing open, or when asked for again: the four ways to
// start, the bookmarks, recent files and recent projects, the recommended plug-ins, the
// launch preference and the home page. It follows the settings and the window as they change,
// and rebuilds only the part whose content did.
class WelcomeView : public QScrollArea {
    Q_OBJECT

public:
    explicit WelcomeView(Workspace &workspace, QWidget *parent = nullptr);

    // A recent project's name: its last path component, without the extension for a
    // ".code-workspace" file (in any letter case).
    static QString projectName(const QString &path);
    // A path's last component, trailing slashes aside; the path itself when it has none.
    static QString lastComponent(const QString &path);

    WelcomeRecentsView *recents() const { return m_recents; }
    WelcomeRecommendationsView *recommendations() const { return m_recommendations; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *page();
    QWidget *startButtons(QWidget *parent);
    void perform(const QString &commandId);
    void refresh();
    void applyColours(const PaneColours &theme);
    void orderTabs();
    void refreshRecommendations();

    Workspace &m_workspace;
    QList<WelcomeButton *> m_startButtons;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    WelcomeRecentsView *m_recents = nullptr;
    WelcomeRecommendationsView *m_recommendations = nullptr;
    QCheckBox *m_showOnLaunch = nullptr;
    QLabel *m_home = nullptr;
    std::optional<PaneColours> m_theme;
    NextTurn m_refresh{this, [this] { refresh(); }};
    NextTurn m_recommendationsTurn{this, [this] { refreshRecommendations(); }};
};
