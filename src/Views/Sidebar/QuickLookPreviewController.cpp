#include "Views/Sidebar/QuickLookPreviewController.h"

#include "Views/Sidebar/FolderTreeView.h"
#include "Views/Sidebar/QuickLookPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

QPointer<QuickLookPreviewController> &lastShowing()
{
    static QPointer<QuickLookPreviewController> controller;
    return controller;
}

} // namespace

QuickLookPreviewController::QuickLookPreviewController(QObject *parent) : QObject(parent) {}

QuickLookPreviewController::~QuickLookPreviewController()
{
    // A preview left behind with no source would show a file nobody follows any more.
    if (QuickLookPanel *panel = QuickLookPanel::shared(); panel && panel->dataSource() == this) {
        panel->setDataSource(nullptr);
        panel->hide();
    }
}

QuickLookPreviewController *QuickLookPreviewController::showing()
{
    return lastShowing();
}

bool QuickLookPreviewController::isShowingOwnPreview() const
{
    const QuickLookPanel *panel = QuickLookPanel::shared();
    return panel && panel->dataSource() == this && panel->isVisible();
}

void QuickLookPreviewController::toggle(CurrentURL currentURL, OnKey onKey)
{
    QuickLookPanel &panel = QuickLookPanel::sharedMaking();
    if (isShowingOwnPreview()) {
        panel.hide();
        return;
    }
    m_currentURL = std::move(currentURL);
    m_onKey = std::move(onKey);
    m_parentWindow = QApplication::activeWindow();
    m_focusBack = QApplication::focusWidget();
    lastShowing() = this;
    panel.setDataSource(this);
    panel.reloadData();
    panel.present(m_parentWindow);
    if (m_parentWindow)
        m_parentWindow->activateWindow();
    // The window manager may hand the new window the keyboard a moment later.
    QTimer::singleShot(0, this, [this] { reclaimKeyboard(); });
}

void QuickLookPreviewController::close()
{
    if (QuickLookPanel *panel = QuickLookPanel::shared(); panel && panel->dataSource() == this)
        panel->hide();
}

void QuickLookPreviewController::refresh()
{
    QuickLookPanel *panel = QuickLookPanel::shared();
    if (!panel || panel->dataSource() != this)
        return;
    const std::optional<QUrl> url = m_currentURL();
    if (!url) {
        panel->hide();
        return;
    }
    if (panel->shownPath() != url->toLocalFile())
        panel->reloadData();
}

std::optional<WindowFolders::FolderTreeKey> QuickLookPreviewController::treeKey(const QKeyEvent &event)
{
    // Arrow keys come with the keypad flag on some keyboards; any other modifier leaves the
    // key to whoever has it.
    if (event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return std::nullopt;
    return FolderTreeView::treeKey(event.key());
}

bool QuickLookPreviewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *panel = qobject_cast<QuickLookPanel *>(watched);
    if (!panel || panel->dataSource() != this)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate && QApplication::mouseButtons() == Qt::NoButton) {
        // Made key by itself, not by a click into it: the tree keeps the keyboard.
        QTimer::singleShot(0, this, [this] { reclaimKeyboard(); });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (const std::optional<WindowFolders::FolderTreeKey> mapped = treeKey(key)) {
        m_onKey(*mapped);
        return true;
    }
    // Space and Escape close the preview as they would in the tree.
    if (key.modifiers() == Qt::NoModifier && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Escape)) {
        panel->hide();
        reclaimKeyboard();
        return true;
    }
    return false;
}

void QuickLookPreviewController::reclaimKeyboard()
{
    QuickLookPanel *panel = QuickLookPanel::shared();
    if (!panel || panel->dataSource() != this || !m_parentWindow)
        return;
    if (!panel->isVisible() && QApplication::activeWindow() == m_parentWindow)
        return;
    m_parentWindow->activateWindow();
    if (m_focusBack)
        m_focusBack->setFocus(Qt::OtherFocusReason);
}
