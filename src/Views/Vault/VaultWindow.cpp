/*
 * Wraps a VaultView in a main window and tells the controller about the window's life: hidden,
 * minimised or in use. Hiding and minimising both end in windowHidden(), while an event filter on
 * the application reports input as activity.
 */
#include "Views/Vault/VaultWindow.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultCommands.h"
#include "Views/Vault/VaultView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>

namespace {

constexpr QSize vaultStartSize(880, 580);
constexpr QSize vaultSmallestSize(720, 480);

// Mouse movement and releases are left out, so a pointer merely passing over the window does not
// count as activity.
bool isPersonsInput(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel;
}

} // namespace

VaultWindow::VaultWindow(VaultController &vault, std::function<void()> openEditorWindow, QWidget *parent)
    : QMainWindow(parent),
      m_vault(vault),
      m_openEditorWindow(std::move(openEditorWindow)),
      m_view(new VaultView(vault, this, this)),
      m_commands(new VaultCommands(*this, *menuBar()))
{
    setObjectName(QStringLiteral("vaultWindow"));
    setWindowTitle(tr("Halvenor Vault"));
    setMinimumSize(vaultSmallestSize);
    resize(vaultStartSize);
    setCentralWidget(m_view);
    // Input is delivered to the child widget under the pointer or with the keyboard, so the filter
    // sits on the application to see it all.
    qApp->installEventFilter(this);
}

VaultWindow::~VaultWindow()
{
    qApp->removeEventFilter(this);
}

void VaultWindow::openEditorWindow() const
{
    if (m_openEditorWindow)
        m_openEditorWindow();
}

void VaultWindow::centre()
{
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
}

// The echo mode picks the fields to empty, so ordinary line edits keep their text. setText() also
// clears a field's undo history.
void VaultWindow::endEditing()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    for (QLineEdit *field : findChildren<QLineEdit *>())
        if (field->echoMode() != QLineEdit::Normal)
            field->setText(QString());
}

void VaultWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the next showing: closing hides it, locked.
    event->accept();
    m_vault.windowHidden();
}

void VaultWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The same event comes for maximising and restoring, hence the second test.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        m_vault.windowHidden();
}

bool VaultWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events for every object in the program. isWidgetType() has to come before
    // the cast, and the window() test leaves out other windows, dialogs included.
    if (isPersonsInput(event->type()) && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
        m_vault.noteActivity();
    return QMainWindow::eventFilter(watched, event);
}
