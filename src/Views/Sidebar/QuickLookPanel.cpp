/*
 * Keeps the single preview window and swaps the widget inside it. A controller first becomes the
 * data source, reloadData then builds the content from that controller's URL, and present puts the
 * window on screen. The data source is also installed as the panel's event filter, so the two are
 * changed together.
 */
#include "Views/Sidebar/QuickLookPanel.h"

#include "Views/Sidebar/QuickLookPreviewController.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

QPointer<QuickLookPanel> &instance()
{
    // The pointer clears itself if the panel is deleted, and sharedMaking then makes a new one.
    static QPointer<QuickLookPanel> panel;
    return panel;
}

} // namespace

QuickLookPanel *QuickLookPanel::shared()
{
    return instance();
}

QuickLookPanel &QuickLookPanel::sharedMaking()
{
    if (!instance())
        instance() = new QuickLookPanel;
    return *instance();
}

QuickLookPanel::QuickLookPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("quickLookPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Everything inside takes no focus, so the keys typed here reach the panel and its source.
    setFocusPolicy(Qt::StrongFocus);
    m_column->setContentsMargins(0, 0, 0, 0);
    resize(preferredSize);
}

void QuickLookPanel::setDataSource(QuickLookPreviewController *controller)
{
    if (controller == m_dataSource)
        return;
    // The previous controller's filter is removed first, so that only the current source sees the
    // keys.
    if (m_dataSource)
        removeEventFilter(m_dataSource);
    m_dataSource = controller;
    if (controller)
        installEventFilter(controller);
}

void QuickLookPanel::reloadData()
{
    const std::optional<QUrl> url = m_dataSource ? m_dataSource->currentURL() : std::nullopt;
    const std::optional<QString> path = url ? std::optional(url->toLocalFile()) : std::nullopt;
    // Deleted at once, so the layout never holds two previews, and reset because the function may
    // return without making another.
    delete m_content;
    m_content = nullptr;
    m_shownPath = path;
    if (!path) {
        setWindowTitle(QString());
        return;
    }
    m_kind = QuickLookContent::kindOf(*path);
    m_content = QuickLookContent::make(*path, this);
    // The search is recursive, so labels and viewports nested in the preview are covered too.
    for (QWidget *child : m_content->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    m_content->setFocusPolicy(Qt::NoFocus);
    m_column->addWidget(m_content);
    setWindowTitle(QFileInfo(*path).fileName());
}

void QuickLookPanel::present(QWidget *over)
{
    // A panel already on screen stays where it is, so changing files does not undo a move by the
    // user.
    if (!isVisible() && over && over->isVisible()) {
        // Over the middle of the window it belongs to, as far as the desktop lets a program
        // place its windows (Wayland does not).
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(over->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
}
