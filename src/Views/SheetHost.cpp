#include "Views/SheetHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QVBoxLayout>

namespace {

// Only the view inside may close the sheet: Escape and the window manager's close do nothing
// here, so that the view's own Cancel (or its final button) is the one way out.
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
        if (dismissing)
            QDialog::closeEvent(event);
        else
            event->ignore();
    }
};

bool canTakeSheet(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowType() == Qt::Window;
}

} // namespace

QList<QPointer<QDialog>> &SheetHost::panels()
{
    static QList<QPointer<QDialog>> shown;
    return shown;
}

QList<QDialog *> SheetHost::openPanels()
{
    QList<QDialog *> open;
    for (const QPointer<QDialog> &panel : std::as_const(panels()))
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
    const Dismiss dismiss = [weakPanel] {
        if (!weakPanel)
            return;
        panels().removeAll(QPointer<QDialog>(weakPanel.data()));
        weakPanel->dismissing = true;
        weakPanel->close();
    };
    QWidget *view = content(dismiss);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setFixedSize(size);

    panels() << QPointer<QDialog>(panel);
    panel->open();
    return panel;
}
