#include "Text/TextView.h"

#include "Platform/CommandRegistry.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

// Where commands reach the view: keys and the context menu, both read from the command registry.

namespace {

// The context menu's commands, in order; a null stands for a separator.
constexpr const char *contextMenuCommands[] = {
    "edit.undo", "edit.redo", nullptr, "edit.cut", "edit.copy", "edit.paste", "edit.delete", nullptr, "edit.selectAll",
};

bool isPrintableText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    return !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
           && isPrintableText(text);
}

} // namespace

bool TextView::focusNextPrevChild(bool next)
{
    // Tab is typed into an editable text, not used to leave it.
    if (m_editable)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TextView::event(QEvent *event)
{
    // The view's keys come before the menus' shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (CommandRegistry::shared().commandForKeyEvent(*key, this) || isTypedText(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    closeOpenStep();
    if (const Command *command = CommandRegistry::shared().commandForKeyEvent(*event, this)) {
        command->perform(this);
        event->accept();
        return;
    }
    if (isTypedText(event)) {
        if (m_editable)
            insertText(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::keyReleaseEvent(QKeyEvent *event)
{
    // Nothing above the view acts on the release of a typed character; left ignored, it would
    // climb through every widget of the window on every key. Releases of modifiers and of
    // shortcuts still go up (the menu bar watches Alt).
    if (isTypedText(event))
        event->accept();
    else
        QAbstractScrollArea::keyReleaseEvent(event);
}

QMenu *TextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    for (const char *id : contextMenuCommands) {
        if (!id)
            menu->addSeparator();
        else if (QAction *action = CommandRegistry::shared().createAction(QString::fromLatin1(id), this, menu))
            menu->addAction(action);
    }
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
