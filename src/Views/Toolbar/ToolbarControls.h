#pragma once

#include "Core/Toolbar/ToolbarAction.h"
#include "Core/Toolbar/ToolbarGroup.h"

#include <QPalette>
#include <QString>

class QToolButton;
class QWidget;

// The controls of the window's toolbar, one per action, each made from its action alone:
// plain and toggle buttons, the prominent labelled button, the drop-down of a choice and the
// share button. What a control does is its action's `perform`.
namespace ToolbarControls {

// Every control is this many pixels square, so that a row's length follows from its count.
inline constexpr int buttonSize = 24;
inline constexpr int iconSize = 16;
// Between the controls of a group.
inline constexpr int spacing = 6;
// Help tags longer than this are cut short.
inline constexpr qsizetype helpTextLimit = 40;

// The action's control, by its kind, in `parent`.
QWidget *control(const ToolbarAction &action, QWidget *parent);
QToolButton *button(const ToolbarAction &action, QWidget *parent);
QToolButton *prominentButton(const ToolbarAction &action, const QString &label, QWidget *parent);
QToolButton *choiceMenu(const ToolbarAction &action, QWidget *parent);
QToolButton *shareButton(const ToolbarAction &action, QWidget *parent);

// A group's controls in a row, `padding` pixels in from either end, named for accessibility
// by the group's name.
QWidget *row(const ToolbarGroup &group, int padding, QWidget *parent);

// `text` cut to `helpTextLimit` characters, its end an ellipsis, where it is longer.
QString elided(const QString &text);

// The colours the controls are tinted in from `palette`, as one text: controls made in the
// same colours look the same.
QString tints(const QPalette &palette);

// What the share button says once it has put the text on the clipboard.
QString sharedMessage();

} // namespace ToolbarControls
