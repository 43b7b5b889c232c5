/*
 * Assembles the Files page of the preferences as one form of three groups: startup and saving
 * options, the default-editor chooser, and the buttons that clear the recent lists. The checkboxes
 * come from toggle, which is handed the getter, setter and change signal of one setting, so the
 * page keeps no copy of a value itself. Buttons act through lambdas on the settings object or open
 * a sheet. The one dependency between settings, remembering files and asking on quit, is wired
 * with follow.
 */
#include "Views/Preferences/PreferencesView.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Views/DefaultEditorSheet.h"
#include "Views/Preferences/PreferencesBinding.h"
#include "Views/Preferences/PreferencesForm.h"
#include "Views/Preferences/PreferencesGroup.h"
#include "Views/Preferences/UpdateCheckRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace PreferencesBinding;

// The object name stays the same in every language, unlike the title, so code can find the button
// by it. The button has no parent yet; the layout in leading() gives it one.
QPushButton *button(const QString &name, const QString &title)
{
    auto *pressed = new QPushButton(title);
    pressed->setObjectName(name);
    return pressed;
}

// A button at the left of a row of its own.
QWidget *leading(QPushButton *button)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    // The default margins of a layout would set the button in from the other rows of its group.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    // The stretch takes up the spare width; without it the button would grow across the whole row.
    row->addStretch();
    return holder;
}

} // namespace

QWidget *PreferencesView::filesTab()
{
    // Created without a parent, so whoever receives the returned widget takes ownership of it and
    // of all that is added below.
    auto *form = new PreferencesForm;
    // The lambdas below capture this reference, which means the settings object itself and not a
    // local copy, so they work after the method has returned for as long as that object lives.
    AppSettings &s = m_settings;
    PreferencesGroup &launch = form->addGroup();
    QCheckBox *welcome = toggle(s, QStringLiteral("showWelcomeOnLaunch"), tr("Show the welcome page when Halvenor opens"),
                                &AppSettings::showWelcomeOnLaunch, &AppSettings::setShowWelcomeOnLaunch,
                                &AppSettings::showWelcomeOnLaunchChanged);
    welcome->setToolTip(tr("The page stays over the editor until you click a tab or open something. Help ▸ Welcome "
                           "to Halvenor brings it back."));
    launch.addWidget(welcome);
    launch.addWidget(toggle(s, QStringLiteral("restoreSession"), tr("Remember open files between launches"),
                            &AppSettings::restoreSession, &AppSettings::setRestoreSession,
                            &AppSettings::restoreSessionChanged));
    QCheckBox *updates = toggle(s, QStringLiteral("checksForUpdates"), tr("Check for new versions of Halvenor"),
                                &AppSettings::checksForUpdates, &AppSettings::setChecksForUpdates,
                                &AppSettings::checksForUpdatesChanged);
    // The host is filled in after translation, so translators see only the %1 and the text names
    // whatever host ReleaseManifest reports.
    updates->setToolTip(tr("Halvenor asks %1 at most every few hours whether a newer release has been published. A "
                           "button appears in the toolbar when one has. Nothing is downloaded until "
                           "you press it.")
                            .arg(ReleaseManifest::downloadHost()));
    launch.addWidget(updates);
    launch.addWidget(new UpdateCheckRow(AppUpdateChecker::shared()));
    QCheckBox *confirm = toggle(s, QStringLiteral("confirmUnsavedOnQuit"), tr("Ask about unsaved changes when quitting"),
                                &AppSettings::confirmUnsavedOnQuit, &AppSettings::setConfirmUnsavedOnQuit,
                                &AppSettings::confirmUnsavedOnQuitChanged);
    // Without a remembered session, unsaved changes are always asked about.
    follow(s, &AppSettings::restoreSessionChanged, confirm, [&s, confirm] {
        // Only the checkbox is disabled; the stored confirmUnsavedOnQuit is left alone, so the
        // earlier choice shows again once files are remembered. The state is read from the
        // settings, not from a signal argument.
        confirm->setEnabled(s.restoreSession());
        confirm->setToolTip(s.restoreSession() ? tr("Off by default: unsaved tabs come back as they were.")
                                               : tr("Always asked while open files are not remembered."));
    });
    launch.addWidget(confirm);
    launch.addWidget(toggle(s, QStringLiteral("trimTrailingWhitespaceOnSave"), tr("Trim trailing whitespace on save"),
                            &AppSettings::trimTrailingWhitespaceOnSave, &AppSettings::setTrimTrailingWhitespaceOnSave,
                            &AppSettings::trimTrailingWhitespaceOnSaveChanged));
    launch.addWidget(toggle(s, QStringLiteral("showStatusBar"), tr("Show status bar"), &AppSettings::showStatusBar,
                            &AppSettings::setShowStatusBar, &AppSettings::showStatusBarChanged));

    PreferencesGroup &defaults = form->addGroup();
    QPushButton *choose = button(QStringLiteral("chooseDefaultEditor"), tr("Choose Which Files Open in Halvenor…"));
    connect(choose, &QPushButton::clicked, this, [] { DefaultEditorSheet::present(); });
    defaults.addWidget(leading(choose));
    defaults.addWidget(PreferencesGroup::footnote(
        tr("Files whose type no other app claims already open in Halvenor when double-clicked. This changes the ones "
           "another editor or a browser opens now.")));

    PreferencesGroup &recent = form->addGroup();
    QPushButton *files = button(QStringLiteral("clearRecentFiles"), tr("Clear Recent Files"));
    QPushButton *projects = button(QStringLiteral("clearRecentProjects"), tr("Clear Recent Projects"));
    // Files and projects are separate lists, so clearing one leaves the other. With the settings
    // object as context, the connection ends when either it or the button is destroyed.
    connect(files, &QPushButton::clicked, &s, [&s] { s.setRecentFiles({}); });
    connect(projects, &QPushButton::clicked, &s, [&s] { s.setRecentProjects({}); });
    recent.addWidget(leading(files));
    recent.addWidget(leading(projects));
    return form;
}
