/*
 * Sits on a window as an event filter, turns its activation, moves and resizes into signals, and
 * puts a close to the guard before the window sees it. The title joins two sources: the active
 * document, followed through the workspace's changed signal, and the text given to
 * setWorkspaceTitle(). The window is held by reference and must be alive whenever a method uses
 * it, while the workspace and the guard are weak pointers checked before use.
 */
#include "Views/WindowAttachment.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/WindowCloseGuard.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Views/WindowFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

WindowAttachment::WindowAttachment(QWidget &window, Workspace &workspace, WorkspaceRegistry &registry)
    : WorkspaceWindow(&window), m_window(window), m_workspace(&workspace), m_titleRefresh(this, [this] { refreshTitle(); })
{
    window.installEventFilter(this);
    // The active document's name and state are part of the title.
    connect(&workspace, &Workspace::changed, this, [this] { m_titleRefresh.request(); });
    registry.attach(*this, workspace);
    refreshTitle();
}

QObject *WindowAttachment::platformWindow() const
{
    return &m_window;
}

bool WindowAttachment::isKey() const
{
    return m_window.isActiveWindow();
}

bool WindowAttachment::isMain() const
{
    // No desktop here tells a main window from the key one.
    return isKey();
}

QString WindowAttachment::savedFrame() const
{
    return WindowFrame::of(m_window).toString();
}

void WindowAttachment::restoreFrame(const QString &frame)
{
    if (const std::optional<WindowFrame> stored = WindowFrame::fromString(frame))
        stored->applyTo(m_window);
}

void WindowAttachment::setWorkspaceTitle(const QString &title)
{
    m_workspaceTitle = title;
    refreshTitle();
}

void WindowAttachment::performClose()
{
    m_window.close();
}

void WindowAttachment::setCloseGuard(WindowCloseGuard *guard)
{
    m_guard = guard;
}

QString WindowAttachment::composedTitle(const std::optional<QString> &documentName, const QString &workspaceTitle)
{
    // "Halvenor" alone becomes "Halvenor[*]", and with notes.txt the title is "notes.txt[*] —
    // Halvenor". Both forms carry the marker because Qt needs it to show the modified state.
    if (!documentName)
        return workspaceTitle + QStringLiteral("[*]");
    QString name = *documentName;
    // A literal "[*]" in a file name would otherwise be taken for the modified mark.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[**]"));
    return name + QStringLiteral("[*] — ") + workspaceTitle;
}

void WindowAttachment::refreshTitle()
{
    // The pointer turns null when the workspace is destroyed; the title then falls back to the
    // workspace's part alone.
    const EditorDocument *document = m_workspace ? m_workspace->activeDocument() : nullptr;
    m_window.setWindowTitle(composedTitle(document ? std::optional(document->displayName()) : std::nullopt,
                                          m_workspaceTitle));
    m_window.setWindowModified(document && document->isDirty());
}

bool WindowAttachment::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window)
        return false;
    // The reporting cases end in false, so the window still handles those events itself. Only a
    // close can be held back.
    switch (event->type()) {
    case QEvent::WindowActivate:
        emit becameKey();
        break;
    case QEvent::Move:
        emit moved();
        break;
    case QEvent::Resize:
        emit resized();
        break;
    case QEvent::Close:
        return guardClose(event);
    default:
        break;
    }
    return false;
}

bool WindowAttachment::guardClose(QEvent *event)
{
    // The sendEvent() below comes through this filter again. The flag lets that inner pass reach
    // the window instead of asking the guard twice.
    if (m_isForwardingClose)
        return false;
    // With no guard set, or one already destroyed, the close goes on to the window.
    if (m_guard && !m_guard->windowShouldClose()) {
        event->ignore();
        return true;
    }
    // The window's own handling decides next; only once it has accepted is the window gone.
    m_isForwardingClose = true;
    QCoreApplication::sendEvent(&m_window, event);
    m_isForwardingClose = false;
    // The same event object went through the window, so its flag holds the window's decision; a
    // close it ignored emits nothing.
    if (event->isAccepted())
        emit willClose();
    // The window has already handled the event in the inner pass, and false would deliver it a
    // second time.
    return true;
}
