/*
 * Turns an alert into a blocking message box and answers with the index of the chosen button,
 * counted in the alert's own order.
 */
#include "App/MessageBoxAlertPresenter.h"

#include "Platform/AppIdentity.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

int MessageBoxAlertPresenter::present(const Alert &alert)
{
    // The QPointer turns null once its window is destroyed; the active window then steps in, and
    // it may be null too.
    QWidget *parent = m_window ? m_window.data() : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    box.setIcon(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    for (qsizetype index = 0; index < alert.buttons.size(); ++index) {
        // The first button goes on, the last of several cancels (Escape).
        const bool cancels = index > 0 && index == alert.buttons.size() - 1;
        buttons << box.addButton(alert.buttons.at(index), cancels ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    if (!buttons.isEmpty()) {
        // An index past the end is pulled back to the last button: with three buttons, 7 becomes
        // 2.
        const qsizetype preferred = std::clamp<qsizetype>(alert.defaultButton, 0, buttons.size() - 1);
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(preferred)));
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    // A clicked button outside the list gives -1, answered as the last button, or as 0 when the
    // alert has no buttons.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? static_cast<int>(std::max<qsizetype>(0, buttons.size() - 1)) : static_cast<int>(chosen);
}
