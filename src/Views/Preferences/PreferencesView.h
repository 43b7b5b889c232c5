#pragma once

#include <QStringList>
#include <QWidget>

class AppSettings;
class QTabWidget;

// The application's one Preferences window: six tabs of controls, each bound to a setting of
// the store. A change is written the moment it is made and every open window follows; the
// window itself keeps nothing, so there is no OK, Cancel or Apply and nothing to save on close.
//
// Each control is named after the setting's key, so that it can be found by it.
class PreferencesView : public QWidget {
    Q_OBJECT

public:
    // The tab view's size and the empty margin around it.
    static constexpr QSize tabSize{460, 360};
    static constexpr int margin = 18;

    explicit PreferencesView(AppSettings &settings, QWidget *parent = nullptr);

    // Brings up the application's Preferences window, making it on first use.
    static PreferencesView *present(AppSettings &settings);
    // The open Preferences window, if any.
    static PreferencesView *shown();

    // The font families offered for the editor: the installed candidates in their order, after
    // the desktop's monospace family (the default font) when it is none of them. Asked afresh
    // each time.
    static QStringList monospacedFonts();
    // The same of the `installed` families, with `desktopFamily` as the desktop's.
    static QStringList monospacedFonts(const QString &desktopFamily, const QStringList &installed);
    // The candidates, in the order offered.
    static QStringList fontCandidates();

    QTabWidget *tabs() const { return m_tabs; }

private:
    QWidget *appearanceTab();
    QWidget *experienceTab();
    QWidget *editingTab();
    QWidget *filesTab();
    QWidget *terminalTab();
    QWidget *agentTab();

    AppSettings &m_settings;
    QTabWidget *m_tabs;
};
