#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class Workspace;

// The small sheet in which the user types a line number and jumps there in the active editor.
// Return (in the field or on Go) goes; Escape or Cancel closes without moving. Either way the
// sheet closes through the dismiss action it was given.
class GoToLineSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize size{320, 160};

    GoToLineSheet(Workspace &workspace, std::function<void()> dismiss, QWidget *parent = nullptr);

    // Shows the sheet over the front window for `workspace`.
    static void present(Workspace &workspace);
    // The line an entry names: a base-10 integer with an optional sign, spaces and tabs around
    // it allowed; none for anything else.
    static std::optional<qint64> lineNumber(const QString &entry);
    // The number of lines of the workspace's active document; 1 without one.
    static qint64 lineCount(Workspace &workspace);

    QLineEdit *field() const { return m_field; }
    // Moves the active editor's caret to the typed line, when there is one, and closes.
    void go();

private:
    QPointer<Workspace> m_workspace;
    std::function<void()> m_dismiss;
    QLineEdit *m_field;
    bool m_isDone = false;
};
