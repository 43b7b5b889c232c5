#pragma once

#include <QList>
#include <QSize>

#include <functional>

class QDialog;
class QWidget;

// Shows a view as a sheet of the front window: a window-modal dialog of exactly the given
// size, without close, minimise or resize controls, that stays up until the view calls the
// dismiss action it was given. Commands from the menu bar, which hold no view of their own, use
// it for every small dialog. Main thread only.
class SheetHost {
public:
    using Dismiss = std::function<void()>;
    using Content = std::function<QWidget *(const Dismiss &dismiss)>;

    SheetHost() = delete;

    // Builds the view with `content` and shows it as a sheet of the front window; returns the
    // sheet, or null when no window can take one (nothing is built then).
    static QDialog *present(QSize size, const Content &content);
    // The sheets shown and not yet dismissed, in the order they were shown.
    static QList<QDialog *> openPanels();
    // The window a sheet attaches to: the active window, else the first visible editor window
    // that is not minimised; null when there is none.
    static QWidget *parentWindow();
};
