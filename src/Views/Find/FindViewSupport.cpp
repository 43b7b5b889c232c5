/*
 * Joins find controls to the find state in both directions. A user's edit or toggle writes to the
 * state, whose change signals start a zero-interval timer that refreshes the view, or update a
 * bound switch directly. The helpers that show a value avoid sending it back as a new edit, which
 * keeps the circle from feeding itself. Focus requests go past the timer and are answered at once.
 */
#include "Views/Find/FindViewSupport.h"

#include "Core/Find/BufferSearch.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/FindCommands.h"
#include "Platform/CommandRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Keeps a widget's text in the palette's placeholder colour.
class SecondaryColour : public QObject {
public:
    using QObject::QObject;

    // Replaces only the WindowText role in the widget's palette; the other roles stay as they
    // were.
    static void apply(QWidget &widget)
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::WindowText, QApplication::palette(&widget).color(QPalette::PlaceholderText));
        widget.setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Setting the palette in apply() sends the widget a PaletteChange, a different event, so
        // this does not trigger itself.
        if (event->type() == QEvent::ApplicationPaletteChange)
            apply(*static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

namespace FindViewSupport {

FindInFilesActions withWindowCommands(FindInFilesActions actions, Workspace &workspace)
{
    // The default actions hold the workspace by reference, so it must outlive every copy of them.
    if (!actions.findInFiles)
        actions.findInFiles = [&workspace] { workspace.findInFiles().search(); };
    if (!actions.replaceInFiles)
        actions.replaceInFiles = [&workspace] { workspace.findInFiles().replaceInFiles(); };
    return actions;
}

QTimer *oncePerTurn(QObject &owner, std::function<void()> run)
{
    // Starting a running timer restarts it, so three starts in one turn still give one timeout. A
    // start made inside run arms it for another turn.
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &owner, std::move(run));
    return timer;
}

void observe(QWidget &view, Workspace &workspace, std::function<void()> refresh,
             std::function<void()> focusRequested)
{
    // The shortcut's context limits Esc to times when the view or a child of it has the keyboard.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, &view, [&workspace] { FindCommands(workspace).hideFind(); });

    QTimer *pending = oncePerTurn(view, std::move(refresh));
    QObject::connect(&workspace.find(), &FindState::changed, pending, qOverload<>(&QTimer::start));
    QObject::connect(&workspace, &Workspace::changed, pending, qOverload<>(&QTimer::start));
    QObject::connect(&workspace.find().textSearch(), &BufferSearch::runningChanged, pending,
                     qOverload<>(&QTimer::start));
    // This runs inside the signal, so it can come before a pending refresh has brought the fields
    // up to date.
    QObject::connect(&workspace.find(), &FindState::focusRequestsChanged, &view, std::move(focusRequested));
}

QLineEdit *makeField(QWidget *parent, const QString &placeholder, const QString &text,
                     std::function<void(const QString &)> edited)
{
    auto *field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    // textEdited is not emitted for setText, so text put in by showText does not return as an
    // edit.
    QObject::connect(field, &QLineEdit::textEdited, field, std::move(edited));
    return field;
}

void showText(QLineEdit &field, const QString &text)
{
    // Even with equal text, setText would move the cursor to the end and drop the selection and
    // the undo history.
    if (field.text() != text)
        field.setText(text);
}

void showChecked(QAbstractButton &button, bool checked)
{
    // Without the blocker, toggled would reach setOption and write the shown value back to the
    // find state.
    const QSignalBlocker quiet(button);
    button.setChecked(checked);
}

void showChecked(QAction &action, bool checked)
{
    const QSignalBlocker quiet(action);
    action.setChecked(checked);
}

void setOption(FindState &find, bool FindOptions::*option, bool on)
{
    // The options are replaced as a whole, so the change is made on a copy that carries the other
    // switches along.
    FindOptions options = find.options();
    options.*option = on;
    find.setOptions(options);
}

// The initial state is shown before the connections are made. Each connection has one of the two
// objects as sender and the other as context, so it ends with whichever goes first and the
// captured references are not used afterwards.
void bindOption(QAbstractButton &button, FindState &find, bool FindOptions::*option)
{
    button.setCheckable(true);
    showChecked(button, find.options().*option);
    QObject::connect(&button, &QAbstractButton::toggled, &find,
                     [&find, option](bool on) { setOption(find, option, on); });
    QObject::connect(&find, &FindState::optionsChanged, &button,
                     [&button, &find, option] { showChecked(button, find.options().*option); });
}

void bindOption(QAction &action, FindState &find, bool FindOptions::*option)
{
    action.setCheckable(true);
    showChecked(action, find.options().*option);
    QObject::connect(&action, &QAction::toggled, &find, [&find, option](bool on) { setOption(find, option, on); });
    QObject::connect(&find, &FindState::optionsChanged, &action,
                     [&action, &find, option] { showChecked(action, find.options().*option); });
}

void onReturnKeepingKeyboard(QLineEdit &field, std::function<void()> command)
{
    QObject::connect(&field, &QLineEdit::returnPressed, &field, [&field, command = std::move(command)] {
        // The command must not be empty, as it is called unchecked. Focus is taken back only after
        // it, since it may have moved the keyboard.
        command();
        field.setFocus(Qt::OtherFocusReason);
    });
}

void takeKeyboard(QLineEdit &field, const QString &query)
{
    // The request may come before the field's turn to show the query.
    showText(field, query);
    field.setFocus(Qt::OtherFocusReason);
    if (!field.text().isEmpty())
        field.selectAll();
}

void makeSecondary(QWidget &widget)
{
    // Again whenever the application's palette changes, as between light and dark.
    widget.installEventFilter(new SecondaryColour(&widget));
    // The filter acts on later changes only, so the present colour is set here.
    SecondaryColour::apply(widget);
}

QFont captionFont(const QFont &font)
{
    QFont smaller = font;
    // A 12-point font becomes 10.56 points; a 7.5-point one would become 6.6 and is held at 7.
    smaller.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.88));
    return smaller;
}

QString withShortcut(const QString &label, const QString &commandId)
{
    // An unknown command or one without a key leaves the label as it is; of several keys, only the
    // first is shown.
    const Command *command = CommandRegistry::shared().find(commandId);
    if (!command || command->shortcuts.isEmpty())
        return label;
    return label + QStringLiteral(" (") + command->shortcuts.first().toString(QKeySequence::NativeText)
        + QLatin1Char(')');
}

} // namespace FindViewSupport
