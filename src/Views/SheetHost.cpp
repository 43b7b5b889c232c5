#include "Views/SheetHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// What keeps the sheets shown: each is in the list from the moment it is shown until it closes.
QList<QPointer<QDialog>> &shownPanels()
{
    static QList<QPointer<QDialog>> shown;
    return shown;
}

// Only the view inside may close the sheet: Escape and the window manager's close do nothing
// here, so that the view's own Cancel (or its final button) is the one way out for the user.
class SheetPanel : public QDialog {
public:
    using QDialog::QDialog;
    bool dismissing = false;

    void reject() override
    {
        if (dismissing)
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The window manager's close is the user's, and the view's own buttons decide; a close
        // from the program itself (the application ending) is not held up.
        if (!dismissing && event->spontaneous()) {
            event->ignore();
            return;
        }
        dismissing = true;
        QDialog::closeEvent(event);
        if (event->isAccepted())
            shownPanels().removeAll(QPointer<QDialog>(this));
    }
};

bool canTakeSheet(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowType() == Qt::Window;
}

} // namespace

QList<QDialog *> SheetHost::openPanels()
{
    QList<QDialog *> open;
    for (const QPointer<QDialog> &panel : std::as_const(shownPanels()))
        if (panel)
            open << panel.data();
    return open;
}

QWidget *SheetHost::parentWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible() && !active->isMinimized())
        return active;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (canTakeSheet(window))
            return window;
    return nullptr;
}

QDialog *SheetHost::present(QSize size, const Content &content)
{
    QWidget *parent = parentWindow();
    if (!parent)
        return nullptr;
    auto *panel = new SheetPanel(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(parent->windowTitle());

    const QPointer<SheetPanel> weakPanel(panel);
    const Dismiss dismiss = [weakPanel, window = QPointer<QWidget>(parent)] {
        if (!weakPanel)
            return;
        weakPanel->dismissing = true;
        weakPanel->close();
        // The keyboard goes back to the window, also where no window manager hands it back.
        if (window)
            window->activateWindow();
    };
    QWidget *view = content(dismiss);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setFixedSize(size);

    shownPanels() << QPointer<QDialog>(panel);
    panel->open();
    // Typing goes to the sheet at once, also where no window manager hands it the keyboard.
    panel->activateWindow();
    return panel;
}
