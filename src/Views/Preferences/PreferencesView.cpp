#include "Views/Preferences/PreferencesView.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Icons.h"

#include <QFontDatabase>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPointer<PreferencesView> &theWindow()
{
    static QPointer<PreferencesView> window;
    return window;
}

} // namespace

PreferencesView::PreferencesView(AppSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settings(settings), m_tabs(new QTabWidget)
{
    setWindowTitle(tr("Preferences"));
    setObjectName(QStringLiteral("preferences"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->addWidget(m_tabs);
    m_tabs->addTab(appearanceTab(), Icons::icon(QStringLiteral("paintpalette")), tr("Appearance"));
    m_tabs->addTab(experienceTab(), Icons::icon(QStringLiteral("slider.horizontal.3")), tr("Experience"));
    m_tabs->addTab(editingTab(), Icons::icon(QStringLiteral("text.cursor")), tr("Editing"));
    m_tabs->addTab(filesTab(), Icons::icon(QStringLiteral("doc")), tr("Files"));
    m_tabs->addTab(terminalTab(), Icons::icon(QStringLiteral("terminal")), tr("Terminal"));
    m_tabs->addTab(agentTab(), Icons::icon(QStringLiteral("sparkles")), tr("Claude"));
    // Wide enough for every tab's title beside its symbol: Linux fonts run wider than the
    // size was chosen for, and a tab bar that scrolls hides tabs.
    m_tabs->setFixedSize(std::max(tabSize.width(), m_tabs->tabBar()->sizeHint().width() + 8), tabSize.height());
    setFixedSize(sizeHint());
    // The keyboard starts on the tabs, where the arrow keys move between them.
    m_tabs->tabBar()->setFocus();
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

PreferencesView *PreferencesView::present(AppSettings &settings)
{
    QPointer<PreferencesView> &window = theWindow();
    if (!window) {
        window = new PreferencesView(settings);
        // Nothing is kept in the window, so closing it may as well free it.
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

PreferencesView *PreferencesView::shown()
{
    return theWindow();
}

QStringList PreferencesView::fontCandidates()
{
    // The families that programmers install on any desktop, then those Debian itself installs,
    // so that a Linux desktop offers more than its fallback.
    return {QStringLiteral("Courier New"),     QStringLiteral("Andale Mono"),     QStringLiteral("Fira Code"),
            QStringLiteral("JetBrains Mono"),  QStringLiteral("Source Code Pro"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono")};
}

QStringList PreferencesView::monospacedFonts()
{
    return monospacedFonts(AppSettings::defaultFontName(), QFontDatabase::families());
}

QStringList PreferencesView::monospacedFonts(const QString &desktopFamily, const QStringList &installed)
{
    const QSet<QString> families(installed.cbegin(), installed.cend());
    QStringList offered;
    for (const QString &candidate : fontCandidates())
        if (families.contains(candidate))
            offered.append(candidate);
    // The default font is always a choice by its own name, so a fresh store shows it chosen.
    if (!offered.contains(desktopFamily))
        offered.prepend(desktopFamily);
    return offered;
}
