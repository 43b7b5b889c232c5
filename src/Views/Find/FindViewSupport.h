#pragma once

#include "Core/Find/FindOptions.h"
#include "Views/Find/FindInFilesActions.h"

#include <QString>

#include <functional>

class FindState;
class QAbstractButton;
class QAction;
class QFont;
class QLabel;
class QLineEdit;
class QObject;
class QTimer;
class QWidget;
class Workspace;

// What the find interfaces share: they edit one `FindState` and show it again after every
// change, at most once per turn of the event loop.
namespace FindViewSupport {

// `actions` with the window's own find and replace in files for those not handed in.
FindInFilesActions withWindowCommands(FindInFilesActions actions, Workspace &workspace);

// A timer owned by `owner` that runs `run` once in the next turn of the event loop, however
// often it is started before then.
QTimer *oncePerTurn(QObject &owner, std::function<void()> run);

// Wires a find view of `workspace`: Esc anywhere in it hides the find; `refresh` runs once in
// the turn after any change of the window or its find model (or its search of the text
// starting or ending), however many came; and
// `focusRequested` runs at every focus request.
void observe(QWidget &view, Workspace &workspace, std::function<void()> refresh,
             std::function<void()> focusRequested);

// A text field of a find view, named for assistive tools by its placeholder, showing `text`
// and handing each edit the user makes to `edited`.
QLineEdit *makeField(QWidget *parent, const QString &placeholder, const QString &text,
                     std::function<void(const QString &)> edited);

// Shows `text` in `field` unless it already does: typing is not disturbed by its own echo.
void showText(QLineEdit &field, const QString &text);
// Shows `checked` without announcing it as a click.
void showChecked(QAbstractButton &button, bool checked);
void showChecked(QAction &action, bool checked);

// Turns one find switch on or off.
void setOption(FindState &find, bool FindOptions::*option, bool on);
// A checkable button or menu item bound to one find switch.
void bindOption(QAbstractButton &button, FindState &find, bool FindOptions::*option);
void bindOption(QAction &action, FindState &find, bool FindOptions::*option);

// Runs `command` for Return in `field` and leaves the keyboard there: selecting a match gives
// the editor the keyboard, and a second Return would then type into the text.
void onReturnKeepingKeyboard(QLineEdit &field, std::function<void()> command);

// Gives `field` the keyboard showing `query` all selected, so typing replaces the query.
void takeKeyboard(QLineEdit &field, const QString &query);

// The quieter colour of help and status text.
void makeSecondary(QWidget &widget);
// The smaller font of captions and of the dialog's folder and option rows.
QFont captionFont(const QFont &font);

// `label` with the key of command `commandId` as the desktop writes it: "Next match (Ctrl+G)".
QString withShortcut(const QString &label, const QString &commandId);

} // namespace FindViewSupport
