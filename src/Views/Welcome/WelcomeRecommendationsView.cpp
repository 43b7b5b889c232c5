/*
 * Lists the recommended plugins not yet installed and installs one at a click. refresh(),
 * choose(), finish() and forgetInstall() change the state and then call rebuild(), which throws
 * away the rows and makes them afresh from m_shown, m_installingID and the install note. An
 * install's answer comes through a callback, and m_display tells whether it still belongs to the
 * page as now shown. rebuilt() is emitted after each rebuild, including one that leaves the view
 * empty and hidden.
 */
#include "Views/Welcome/WelcomeRecommendationsView.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Welcome/WelcomeButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {

constexpr int nameWidth = 160;

// Word wrap lets a long text grow downwards inside the section's fixed width, and the plain format
// shows any markup in it as characters.
QLabel *captionLabel(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

WelcomeRecommendationsView::WelcomeRecommendationsView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"welcomeRecommendations"_qs);
    setFixedWidth(sectionWidth);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

QSet<QString> WelcomeRecommendationsView::installedRecommendations() const
{
    QSet<QString> ids;
    for (const PluginBundle &bundle : m_workspace.plugins().installed())
        ids.insert(bundle.manifest.id);
    return ids;
}

// Compares only the plugins and the colours. The install state is not part of the test because the
// methods that change it rebuild by themselves; a note on show therefore survives a refresh that
// finds nothing new.
void WelcomeRecommendationsView::refresh(const PaneColours &theme)
{
    const QList<RecommendedPlugin> outstanding = RecommendedPlugin::outstanding(installedRecommendations(), RecommendedPlugin::builtIn());
    if (m_built && outstanding == m_shown && theme == m_theme)
        return;
    m_shown = outstanding;
    m_theme = theme;
    rebuild();
}

// Raising m_display makes a pending callback drop its answer: one started at 0 finds 1 and does
// nothing. The install itself is not stopped here.
void WelcomeRecommendationsView::forgetInstall()
{
    ++m_display;
    // Read before the resets below, which would otherwise make it false every time and leave the
    // old note or spinner standing.
    const bool had = m_installingID || m_installNote;
    m_installingID.reset();
    m_installNote.reset();
    m_installFailed = false;
    if (had)
        rebuild();
}

// `recommended` is the copy held by the clicked row's connection. It outlives the rebuild() below
// because the old rows are deleted later and not on the spot.
void WelcomeRecommendationsView::choose(const RecommendedPlugin &recommended)
{
    m_installingID = recommended.identifier;
    m_installNote.reset();
    m_installFailed = false;
    // The rows wait disabled while it runs, which takes the keyboard off them; it comes back.
    m_keyboardReturns = isAncestorOf(focusWidget());
    // The keyboard's place has to be noted before this call, which hides the row that had it. With
    // m_installingID set, the new rows come up disabled and the chosen one shows its progress.
    rebuild();
    // The view may be destroyed before the answer arrives, in which case the pointer reads as
    // null. The callback tests it before it touches m_display.
    QPointer<WelcomeRecommendationsView> self(this);
    const int display = m_display;
    m_workspace.install(recommended, [self, display, recommended](const std::expected<PluginBundle, PluginInstallError> &result) {
        if (self && self->m_display == display)
            self->finish(recommended, result);
    });
}

// A cancelled install matches neither branch, so it leaves no note: choose() has already cleared
// the previous one.
void WelcomeRecommendationsView::finish(const RecommendedPlugin &recommended,
                                        const std::expected<PluginBundle, PluginInstallError> &result)
{
    m_installingID.reset();
    if (result) {
        m_installFailed = false;
        // Both values go into a single arg() call, so a "%2" inside a plugin's name is not taken
        // for a place to fill.
        m_installNote = tr("%1 %2 is installed. Its panel is in the sidebar and its commands are in the Plugins menu.")
                            .arg(result->manifest.name, result->manifest.version);
    } else if (!result.error().isCancelled) {
        m_installFailed = true;
        m_installNote = tr("Could not install %1: %2").arg(recommended.name, result.error().description());
    }
    // Asked again so that the plugin just installed loses its row. If it was the last one
    // outstanding, rebuild() hides the whole view, note included.
    m_shown = RecommendedPlugin::outstanding(installedRecommendations(), RecommendedPlugin::builtIn());
    rebuild();
}

void WelcomeRecommendationsView::rebuild()
{
    m_built = true;
    // Has to be worked out before the old rows are hidden, since hiding takes the keyboard off
    // them. While an install runs, the test of m_installingID stops the exchange, so
    // m_keyboardReturns is kept for a rebuild after the install ends.
    const bool hadKeyboard = isAncestorOf(focusWidget()) || (!m_installingID && std::exchange(m_keyboardReturns, false));
    // Later, since the button clicked may be among them.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    // The view also comes back by itself when a later refresh finds something outstanding.
    setVisible(!m_shown.isEmpty());
    if (m_shown.isEmpty()) {
        emit rebuilt();
        return;
    }
    m_layout->addWidget(heading());
    for (const RecommendedPlugin &recommended : std::as_const(m_shown))
        m_layout->addWidget(recommendationRow(recommended));
    if (m_installNote)
        m_layout->addWidget(note());
    auto *browse = new WelcomeButton(WelcomeButton::Style::link, this);
    browse->setObjectName(u"browsePlugins"_qs);
    browse->setPlainLabel(tr("Browse all plugins…"), sectionWidth);
    QFont caption = browse->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    browse->setFont(caption);
    connect(browse, &QPushButton::clicked, this, [this] { m_workspace.showPluginCatalog(); });
    m_layout->addWidget(browse, 0, Qt::AlignLeft);
    // The browse button takes the keyboard because the row that had it no longer exists, and this
    // button stays enabled during an install.
    if (hadKeyboard)
        browse->setFocus();
    emit rebuilt();
}

QWidget *WelcomeRecommendationsView::heading()
{
    auto *block = new QWidget(this);
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *icon = new QLabel(block);
    icon->setPixmap(WelcomeButton::symbol(u"puzzlepiece.extension"_qs).pixmap(14, 14));
    QLabel *title = captionLabel(tr("Make This a Development Environment"), m_theme.foregroundAt(0.6), block);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    lines->addLayout(titleRow);
    lines->addWidget(captionLabel(tr("These plugins are recommended for that purpose, and none of them is required. Clicking "
                                     "one downloads it from the reviewed catalog and installs it."),
                                  m_theme.foregroundAt(0.45), block));
    return block;
}

QWidget *WelcomeRecommendationsView::recommendationRow(const RecommendedPlugin &recommended)
{
    auto *row = new QWidget(this);
    auto *items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(8);
    auto *button = new WelcomeButton(WelcomeButton::Style::link, row);
    button->setObjectName(recommended.identifier);
    button->setIcon(WelcomeButton::symbol(recommended.symbol));
    // One width for each button lines the reasons up in a column, and the label is shortened to
    // that same width.
    button->setFixedWidth(nameWidth);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, m_theme.foreground);
    button->setPalette(palette);
    button->setPlainLabel(recommended.name, nameWidth);
    button->setToolTip(tr("Install %1 from the Halvenor plugin catalog").arg(recommended.name));
    // Every row is disabled while any install runs, so a second one cannot be started from here
    // and m_installingID needs to hold only one.
    button->setEnabled(!m_installingID);
    connect(button, &QPushButton::clicked, this, [this, recommended] { choose(recommended); });
    items->addWidget(button, 0, Qt::AlignTop);
    items->addWidget(captionLabel(recommended.reason, m_theme.foregroundAt(0.6), row), 1, Qt::AlignTop);
    // An empty optional equals no identifier, so with no install running no row gets the bar.
    if (m_installingID == recommended.identifier) {
        auto *spinner = new QProgressBar(row);
        spinner->setObjectName(u"installing"_qs);
        // A range from 0 to 0 makes Qt draw a moving bar with no percentage, since no progress is
        // reported here.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 8);
        items->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    return row;
}

// Requires m_installNote to be set, as it is dereferenced below; rebuild() tests it before
// calling. m_installFailed only chooses the icon.
QWidget *WelcomeRecommendationsView::note()
{
    auto *row = new QWidget(this);
    row->setObjectName(u"installNote"_qs);
    auto *items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setPixmap(WelcomeButton::symbol(m_installFailed ? u"exclamationmark.triangle.fill"_qs : u"checkmark.circle.fill"_qs)
                        .pixmap(14, 14));
    items->addWidget(icon, 0, Qt::AlignTop);
    QLabel *text = captionLabel(*m_installNote, m_theme.foreground, row);
    text->setObjectName(u"installNoteText"_qs);
    items->addWidget(text, 1);
    return row;
}
