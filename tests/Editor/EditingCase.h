#pragma once

// Runs tables of editing cases on a pane's text view: a marked text (MarkedText.h) goes in,
// a command runs, and the text and selection that come out are compared; then the one undo step
// the command made must give back exactly the text and selection it started from, and redo
// the result.

#include "CodeTextViewTestSession.h"
#include "MarkedText.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

struct EditingCase {
    const char *before;
    const char *after;
    // The name of the undo step the command makes; none when it must make none.
    const char *step;
};

using ViewCommand = std::function<void(CodeTextView &view)>;

inline void expectEditingCase(const EditingCase &row, const ViewCommand &command,
                              const std::function<void(TestSession &)> &prepare = {})
{
    const MarkedText before = MarkedText::parse(QString::fromUtf8(row.before));
    const QString after = QString::fromUtf8(row.after);
    TestSession session(before.text);
    CodeTextView &view = *session.view;
    // Then the state the selection does not show (virtual columns, column rows), which a
    // change of the selection would end.
    view.setSelectedRanges(before.selection);
    if (prepare)
        prepare(session);
    command(view);
    const QString context = "from " + QString::fromUtf8(row.before);
    const auto shown = [&] { return MarkedText::format(session.storage.string(), view.selectedRanges()).toStdString(); };
    EXPECT_EQ(shown(), after.toStdString()) << context.toStdString();
    if (!row.step) {
        EXPECT_FALSE(session.undoManager.canUndo()) << context.toStdString();
        return;
    }
    EXPECT_EQ(session.undoManager.undoActionName(), QString::fromUtf8(row.step)) << context.toStdString();
    QCoreApplication::processEvents();
    view.undo();
    EXPECT_EQ(shown(), std::string(row.before)) << "undo " << context.toStdString();
    EXPECT_FALSE(session.undoManager.canUndo()) << "one step " << context.toStdString();
    view.redo();
    EXPECT_EQ(shown(), after.toStdString()) << "redo " << context.toStdString();
}

inline void expectEditingCases(std::initializer_list<EditingCase> rows, const ViewCommand &command,
                               const std::function<void(TestSession &)> &prepare = {})
{
    for (const EditingCase &row : rows)
        expectEditingCase(row, command, prepare);
}

// The commands most cases run: keys typed, a key pressed, and text committed through the input
// method, which is how characters beyond the keyboard's (astral ones, composed ones) arrive.
inline ViewCommand typing(const char *text)
{
    return [text](CodeTextView &view) { QTest::keyClicks(&view, QString::fromUtf8(text)); };
}

inline ViewCommand pressing(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [=](CodeTextView &view) { QTest::keyClick(&view, key, modifiers); };
}

inline ViewCommand committing(const char *text)
{
    return [text](CodeTextView &view) {
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(text));
        QCoreApplication::sendEvent(&view, &commit);
    };
}
