/*
 * Builds the start page once, in the constructor, and afterwards updates the same widgets in
 * place. Changes to the settings, the workspace or its bookmarks ask m_refresh for a turn, while
 * showing the page refreshes directly; both lead to refresh(), which compares before it recolours
 * the page or ticks the check box. The recommendations take a further turn of their own and
 * announce new rows with rebuilt(), which sets the tab order again. The start buttons act through
 * the command registry, and a chosen recent path is opened in the workspace.
 */
#include "Views/Welcome/WelcomeView.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Edition/HalvenorSite.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Views/Welcome/WelcomeButton.h"
#include "Views/Welcome/WelcomeRecentsView.h"
#include "Views/Welcome/WelcomeRecommendationsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Used for the layout's margins and, doubled, for the width left to the recents: a viewport of 600
// leaves them 552.
constexpr int pageMargin = 24;

// Scales the point size, so the font must have one: pointSizeF() is -1 for a font sized in pixels.
// A call without a weight sets Normal, whatever the font had before.
QFont scaled(QFont font, qreal factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Changes one role on a copy of the widget's palette, so the other roles stay as they are.
void colour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

WelcomeView::WelcomeView(Workspace &workspace, QWidget *parent)
    : QScrollArea(parent)
    , m_workspace(workspace)
{
    setObjectName(u"welcome"_qs);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // page() fills the member pointers that refresh() and resizeEvent() use without a check, so it
    // has to run before the first refresh.
    setWidget(page());
    // The view is the context object of these connections, so Qt drops them when it is destroyed
    // and no lambda runs on a view that is gone.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] { m_refresh.request(); });
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    connect(&workspace.bookmarkLibrary(), &BookmarkLibrary::changed, this, [this] { m_refresh.request(); });
    refresh();
}

QString WelcomeView::lastComponent(const QString &path)
{
    QString trimmed = path;
    // fileName() is empty for a path that ends in a slash, so "/home/me/notes/" is cut to
    // "/home/me/notes" and gives "notes". The size test keeps the root "/", whose empty name makes
    // the function return the path as it came.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? path : name;
}

QString WelcomeView::projectName(const QString &path)
{
    const QString name = lastComponent(path);
    const QString workspaceSuffix = u".code-workspace"_qs;
    // "demo.Code-Workspace" loses its last 15 characters and becomes "demo". The strict comparison
    // keeps a file called just ".code-workspace" from ending up with an empty name.
    if (name.size() > workspaceSuffix.size() && name.endsWith(workspaceSuffix, Qt::CaseInsensitive))
        return name.chopped(workspaceSuffix.size());
    return name;
}

// The widgets become children of the page, which deletes them with itself. m_home stays null when
// there is no site address, so later uses have to check it.
QWidget *WelcomeView::page()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"welcomePage"_qs);
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    column->setSpacing(18);

    m_icon = new QLabel(page);
    m_icon->setPixmap(WelcomeButton::symbol(u"doc.text"_qs).pixmap(48, 48));
    m_title = new QLabel(tr("Halvenor"), page);
    m_title->setFont(scaled(m_title->font(), 1.6, QFont::DemiBold));
    m_subtitle = new QLabel(tr("A practical text and code editor for Linux"), page);
    m_recents = new WelcomeRecentsView([this](const QString &path) { m_workspace.open(QUrl::fromLocalFile(path)); }, page);
    m_recommendations = new WelcomeRecommendationsView(m_workspace, page);
    // The rows are made in a later turn than the orderTabs() call in refresh(), so the chain has
    // to be set again once they exist.
    connect(m_recommendations, &WelcomeRecommendationsView::rebuilt, this, &WelcomeView::orderTabs);
    m_showOnLaunch = new QCheckBox(tr("Show this when Halvenor opens"), page);
    m_showOnLaunch->setObjectName(u"showOnLaunch"_qs);
    m_showOnLaunch->setFont(scaled(m_showOnLaunch->font(), 0.92));
    // Writes the user's choice to the settings at once; refresh() goes the other way and blocks
    // this signal while it does.
    connect(m_showOnLaunch, &QCheckBox::toggled, this, [](bool on) { AppSettings::shared().setShowWelcomeOnLaunch(on); });

    // Together with the stretch at the end, this keeps the content in the vertical middle of a
    // page taller than it needs.
    column->addStretch(1);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addWidget(startButtons(page), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_recents, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    // Centred by stretches rather than an alignment, so that its wrapped lines get their height.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_recommendations);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addSpacing(4);
    column->addWidget(m_showOnLaunch, 0, Qt::AlignHCenter);
    if (const std::optional<QUrl> &site = HalvenorSite::url()) {
        m_home = new QLabel(page);
        m_home->setObjectName(u"homePage"_qs);
        m_home->setTextFormat(Qt::RichText);
        // The two-argument arg() fills both markers in one pass, so a "%20" in the encoded address
        // is not taken for a marker. Both texts are escaped because the label reads them as HTML.
        m_home->setText(u"<a href=\"%1\">%2</a>"_qs.arg(site->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                       HalvenorSite::domain().toHtmlEscaped()));
        m_home->setOpenExternalLinks(true);
        m_home->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        m_home->setFocusPolicy(Qt::StrongFocus);
        m_home->setFont(scaled(m_home->font(), 0.85));
        column->addSpacing(10);
        column->addWidget(m_home, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

QWidget *WelcomeView::startButtons(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    // Each runs the command the File menu runs; the mnemonics keep clear of the menu bar's.
    const std::pair<QString, QString> starts[]{
        {tr("New F&ile"), u"file.new"_qs},
        {tr("&Open File…"), u"file.open"_qs},
        {tr("Open Fol&der…"), u"file.openFolder"_qs},
        {tr("New &Workspace…"), u"file.newWorkspace"_qs},
    };
    for (const auto &[title, commandId] : starts) {
        auto *button = new WelcomeButton(WelcomeButton::Style::bordered, row);
        button->setObjectName(commandId);
        button->setText(title);
        // The id is captured by copy because the starts array ends with this function, long before
        // a click.
        connect(button, &QPushButton::clicked, this, [this, commandId] { perform(commandId); });
        buttons->addWidget(button);
        // The order counts: showEvent() gives the keyboard to the first button, and orderTabs()
        // opens the chain with these.
        m_startButtons << button;
    }
    return row;
}

void WelcomeView::perform(const QString &commandId)
{
    const Command *command = CommandRegistry::shared().find(commandId);
    // An unknown command, one without an action or one that is disabled does nothing. A command
    // without enabledOn counts as enabled.
    if (command && command->performOn && (!command->enabledOn || command->enabledOn(&m_workspace)))
        command->performOn(&m_workspace);
}

void WelcomeView::refresh()
{
    const AppSettings &settings = AppSettings::shared();
    const PaneColours theme = PaneColours::of(settings.currentTheme());
    // m_theme is empty until the first refresh, which therefore sets the colours whatever the
    // theme is.
    if (m_theme != theme)
        applyColours(theme);
    m_recents->show(WelcomeRecentsView::gather(settings.recentFiles(), settings.recentProjects(), m_workspace.bookmarkLibrary()),
                    theme);
    m_recents->setVisible(!m_recents->isEmpty());
    // New recents in an unchanged width bring no resize event, so they are arranged here as well.
    m_recents->arrangeFor(viewport()->width() - 2 * pageMargin);
    // Reading what is installed makes the window's plug-ins; a turn later, so that the page's
    // first paint does not wait for them.
    m_recommendationsTurn.request();
    // Comes after the recents were shown or hidden, since orderTabs() leaves out buttons that are
    // hidden or whose parent is.
    orderTabs();
    if (m_showOnLaunch->isChecked() != settings.showWelcomeOnLaunch()) {
        // Without the blocker, toggled would write the value just read back to the settings.
        const QSignalBlocker quiet(m_showOnLaunch);
        m_showOnLaunch->setChecked(settings.showWelcomeOnLaunch());
    }
}

void WelcomeView::refreshRecommendations()
{
    // The theme is read again here rather than handed over by refresh(), so a change before this
    // turn is taken in.
    m_recommendations->refresh(PaneColours::of(AppSettings::shared().currentTheme()));
}

void WelcomeView::applyColours(const PaneColours &theme)
{
    // Remembered for the comparison in refresh(), which skips this method while the colours stay
    // equal.
    m_theme = theme;
    colour(widget(), QPalette::Window, theme.background);
    colour(this, QPalette::Window, theme.background);
    colour(m_title, QPalette::WindowText, theme.foreground);
    for (QWidget *secondary : {static_cast<QWidget *>(m_subtitle), static_cast<QWidget *>(m_showOnLaunch)})
        colour(secondary, QPalette::WindowText, theme.foregroundAt(0.6));
    if (m_home)
        colour(m_home, QPalette::WindowText, theme.foregroundAt(0.6));
}

void WelcomeView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The viewport's width leaves out the room a vertical scroll bar takes, unlike the width of
    // the whole area.
    m_recents->arrangeFor(viewport()->width() - 2 * pageMargin);
}

void WelcomeView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    refresh();
    // The keyboard comes to the page when nothing visible in the window holds it (a fresh
    // window) or what held it is in the place the page now covers (a tab closed, an editor).
    const QWidget *focused = QApplication::focusWidget();
    // Focus on a visible widget of this window outside the view's parent, such as a field in a
    // side pane, is left alone.
    if (!focused || !focused->isVisible() || focused->window() != window() || parentWidget()->isAncestorOf(focused))
        m_startButtons.first()->setFocus();
}

void WelcomeView::orderTabs()
{
    // Rows are made after the foot, so the chain is set in the order a person reads the page.
    QList<QWidget *> chain(m_startButtons.begin(), m_startButtons.end());
    for (QWidget *section : {static_cast<QWidget *>(m_recents), static_cast<QWidget *>(m_recommendations)})
        for (WelcomeButton *button : section->findChildren<WelcomeButton *>())
            if (!button->isHidden() && !button->parentWidget()->isHidden())
                chain << button;
    chain << m_showOnLaunch;
    if (m_home)
        chain << m_home;
    // Each call puts one widget straight after its predecessor: for A, B and C the calls are (A,
    // B) and (B, C), which is why the index starts at 1.
    for (qsizetype index = 1; index < chain.size(); ++index)
        setTabOrder(chain.at(index - 1), chain.at(index));
}

void WelcomeView::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised, and keeps
    // the install state. Only a hide by the program itself drops it.
    if (!event->spontaneous())
        m_recommendations->forgetInstall();
}
