/*
 * Checks which words the view offers for a partial word, and how the list of them opens, narrows,
 * closes and puts a chosen word into the text. The first tests call completions() or
 * documentWords() and compare plain lists. The fixture tests show a window, set the text directly,
 * then send keys and read the popup back. Texts carry their caret or selection as marks, which are
 * parsed out before the text is stored and put back for comparison. Loops that share one session
 * set the whole text again for each row.
 */
#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Editor/CompletionPopup.h"
#include "Editor/WordCompletion.h"

#include "CodeTextViewTestSession.h"
#include "MarkedText.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills in the id and the two word lists alone; the other fields keep their defaults, so no
// further words reach the candidates from the language.
LanguageDefinition languageWithKeywords(const QStringList &keywords, const QStringList &types = {})
{
    LanguageDefinition language;
    language.id = QStringLiteral("test");
    language.keywords1 = keywords;
    language.types = types;
    return language;
}

// The candidates for the partial word before the caret of a marked text.
QStringList candidates(TestSession &session, const char *marked)
{
    // The text goes in before the selection, because the selection's offsets count in the text
    // without its marks. The old content is replaced whole, so nothing from an earlier row can be
    // offered.
    const MarkedText text = MarkedText::parse(QString::fromUtf8(marked));
    session.storage.setString(text.text);
    session.view->setSelectedRanges(text.selection);
    return session.view->completions(session.view->rangeForUserCompletion());
}

TEST(CodeTextViewCompletionTest, CandidatesComeFromTheLanguageAndTheTextShortestFirst)
{
    TestSession session;
    session.buffer.setLanguage(languageWithKeywords({QStringLiteral("print"), QStringLiteral("private"),
                                                     QStringLiteral("pr")}));
    struct Row {
        const char *text;
        QStringList expected;
    };
    // The order is by length, then by character within one length: "prB", "pra" and "prb" have
    // three characters each, and the capital B sorts before the small letters. Both come before
    // "print" with five and "private" with seven.
    const Row rows[] = {
        // "pr" itself is never offered, "print" once.
        {"prefix print pr pr|", {"print", "prefix", "private"}},
        {"prb pra prB pr|", {"prB", "pra", "prb", "print", "private"}},
        // Words of the text are whole words: digits and "_" belong to them, "-" does not.
        {"value_2 value-3 val|", {"value", "value_2"}},
        // The word holding the caret counts, so inside a longer word that word is offered.
        {"prelude pr|elude", {"print", "prelude", "private"}},
        // Lengths count characters: "ré" (e and a combining accent) is as long as "rá".
        {"re\u0301 rá re\u0301x r|", {"rá", "re\u0301", "re\u0301x"}},
        {"ab x|", {}},
        {"|", {}},
        {"pr |", {}},
    };
    // The last rows expect nothing: no other word starts with "x", and a caret with no word
    // directly before it has no partial word to complete.
    for (const Row &row : rows)
        EXPECT_EQ(candidates(session, row.text), row.expected) << row.text;
}

TEST(CodeTextViewCompletionTest, LanguageListsAreOfferedInTheirOwnRight)
{
    TestSession session;
    session.buffer.setLanguage(languageWithKeywords({QStringLiteral("struct")}, {QStringLiteral("string")}));
    // Both words have six characters, so the fourth letter decides: "string" comes before
    // "struct", although one is a type and the other a keyword.
    EXPECT_EQ(candidates(session, "st|"), (QStringList{QStringLiteral("string"), QStringLiteral("struct")}));
    // Without a session, only the text's words.
    TextStorage storage(QStringLiteral("stack st"));
    CodeTextView loose(&storage);
    // Offset 8 is the end of "stack st", so the partial word is "st".
    loose.setSelectedRange(TextRange{8, 0});
    EXPECT_EQ(loose.completions(loose.rangeForUserCompletion()), QStringList{QStringLiteral("stack")});
    // The range would end at 11 in a text of 8 units; the answer is an empty list.
    EXPECT_TRUE(loose.completions(TextRange{6, 5}).isEmpty()) << "a range past the text";
}

// Only 200,000 units around the partial word are read, from 100,000 before it.
TEST(CodeTextViewCompletionTest, DocumentWordsComeFromAWindowAroundThePartialWord)
{
    // Full stops belong to no word, so each placed word stands alone. Placing overwrites as many
    // units as the word has, which keeps the text's length and the other positions as they are.
    QString text(1'000'000, u'.');
    const auto place = [&](qsizetype at, const char *word) { text.replace(at, qsizetype(strlen(word)), QLatin1StringView(word)); };
    place(49'990, "prBefore");
    place(50'000, "prFirst");
    place(150'000, "pr");
    place(249'990, "prLast");
    place(250'000, "prAfter");
    TextStorage storage(text);
    const CodeTextView view(&storage);
    // For a partial word at 150,000 the window runs from 50,000 up to 250,000. "prFirst" starts on
    // its first unit and "prLast" ends just before its end, while "prBefore" ends at 49,998 and
    // "prAfter" starts at 250,000, both outside.
    EXPECT_EQ(view.documentWords(QStringLiteral("pr"), TextRange{150'000, 2}),
              (QStringList{QStringLiteral("prFirst"), QStringLiteral("prLast")}));
    // From 50,000 the window reaches back to the start of the text, so "prBefore" is now read and
    // comes first.
    EXPECT_EQ(view.documentWords(QStringLiteral("pr"), TextRange{50'000, 2}).first(), QStringLiteral("prBefore"));
}

// Completing in a real source file: this one.
TEST(CodeTextViewCompletionTest, CandidatesForARealSourceFile)
{
    // The expected lists depend on the words written here: a new word with one of the two prefixes
    // used below, even in a comment, changes the result.
    QFile file(QStringLiteral(HALVENOR_SOURCE_DIR "/tests/Editor/CodeTextViewCompletionTest.cpp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TestSession session(QString::fromUtf8(file.readAll()) + QStringLiteral("\nlanguageW"));
    session.view->setSelectedRange(TextRange{session.storage.length(), 0});
    EXPECT_EQ(session.view->completions(session.view->rangeForUserCompletion()),
              QStringList{QStringLiteral("languageWithKeywords")});
    // The nine units of the partial word at the end are swapped for the new prefix. Matching minds
    // the case: `expected` is also a word of this source and is not offered.
    session.storage.replaceCharacters(TextRange{session.storage.length() - 9, 9}, QStringLiteral("EX")).value();
    session.view->setSelectedRange(TextRange{session.storage.length(), 0});
    const QStringList expected{QStringLiteral("EXPECT_EQ"), QStringLiteral("EXPECT_TRUE"), QStringLiteral("EXPECT_FALSE")};
    EXPECT_EQ(session.view->completions(session.view->rangeForUserCompletion()), expected);
}

class CompletionListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "private" comes from the language alone, so its place in a list shows that keywords are
        // offered beside the words of the text.
        session.buffer.setLanguage(languageWithKeywords({QStringLiteral("private")}));
        session.show();
        session.container->activateWindow();
        session.view->setFocus();
        QCoreApplication::processEvents();
    }

    // Puts the text and selection in place without sending a key, so the keys a test sends
    // afterwards are the only typing the view sees.
    void type(const QString &marked)
    {
        const MarkedText text = MarkedText::parse(marked);
        session.storage.setString(text.text);
        session.view->setSelectedRanges(text.selection);
    }

    QString shown() const { return MarkedText::format(session.storage.string(), session.view->selectedRanges()); }

    // Until the pause the view waits for has passed and what it then does is done.
    bool waitForScheduledCompletion()
    {
        // Gives up after the deadline and returns false; the posted events are drained only once
        // the pause is over.
        return QTest::qWaitFor([this] { return !session.view->isCompletionScheduled(); }, EventWaits::deadlineMs)
            && EventWaits::drainPostedEvents();
    }

    // A popup that was never made and one that is hidden both read as an empty list, so an empty
    // result means that no list is open.
    QStringList listed() const
    {
        const CompletionPopup *popup = session.view->completionPopup();
        return popup && popup->isVisible() ? popup->candidates() : QStringList();
    }

    TestSession session;
};

TEST_F(CompletionListTest, KeysMoveThroughTheListAndAcceptOneWordAsOneStep)
{
    type(QStringLiteral("print printf println\npr|"));
    QTest::keyClick(session.view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(listed(), (QStringList{"print", "printf", "println", "private"}));
    EXPECT_EQ(session.view->completionPopup()->currentIndex(), -1) << "no entry is chosen beforehand";
    // Typing goes on into the text and narrows the list.
    QTest::keyClicks(session.view, QStringLiteral("in"));
    EXPECT_EQ(listed(), (QStringList{"print", "printf", "println"}));
    // From no entry, three steps down reach "println", the fourth stays on it because the list
    // does not wrap, and the step up lands on "printf".
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(session.view, key);
    QTest::keyClick(session.view, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("print printf println\nprintf|"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(session.undoManager.undoActionName(), QStringLiteral("Complete Word"));
    QCoreApplication::processEvents();
    session.view->undo();
    // Undo brings back "prin", not "pr": accepting the word is a step apart from the typing before
    // it.
    EXPECT_EQ(shown(), QStringLiteral("print printf println\nprin|"));
}

TEST_F(CompletionListTest, TheListClosesWhenThereIsNothingLeftToComplete)
{
    struct Row {
        Qt::Key key;
        const char *typed;
        QString after;
    };
    // A row with `typed` set sends that text and ignores its key, which is why the space row can
    // hold Key_unknown.
    const Row rows[] = {
        {Qt::Key_Escape, nullptr, QStringLiteral("print pr|")},
        {Qt::Key_Left, nullptr, QStringLiteral("print p|r")},
        {Qt::Key_unknown, " ", QStringLiteral("print pr |")},
        // Return with no entry chosen is Return.
        {Qt::Key_Return, nullptr, QStringLiteral("print pr\n|")},
    };
    for (const Row &row : rows) {
        type(QStringLiteral("print pr|"));
        QTest::keyClick(session.view, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        // The list must be open before the closing key is sent, or the empty list expected
        // afterwards would prove nothing.
        ASSERT_EQ(listed(), (QStringList{"print", "private"}));
        if (row.typed)
            QTest::keyClicks(session.view, QString::fromUtf8(row.typed));
        else
            QTest::keyClick(session.view, row.key);
        EXPECT_TRUE(listed().isEmpty()) << row.after.toStdString();
        EXPECT_EQ(shown(), row.after);
    }
    // A modifier alone leaves the list open.
    type(QStringLiteral("print pr|"));
    QTest::keyClick(session.view, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(session.view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(listed(), (QStringList{"print", "private"}));
    // A click on an entry chooses it.
    session.view->completionPopup()->chosen(QStringLiteral("print"));
    EXPECT_EQ(shown(), QStringLiteral("print print|"));
}

TEST_F(CompletionListTest, TheListOpensByItselfAfterAPauseInTyping)
{
    session.view->setCompletesWhileTyping(true);
    type(QStringLiteral("print\n|"));
    QTest::keyClicks(session.view, QStringLiteral("p"));
    // The pause starts even for a single character; the word's length matters only when the pause
    // is over.
    EXPECT_TRUE(session.view->isCompletionScheduled());
    ASSERT_TRUE(waitForScheduledCompletion());
    EXPECT_TRUE(listed().isEmpty()) << "one character never opens the list";
    QElapsedTimer sinceKey;
    // The clock starts before the key is sent, so the measured time cannot come out shorter than
    // the view's own pause.
    sinceKey.start();
    QTest::keyClicks(session.view, QStringLiteral("r"));
    EXPECT_TRUE(session.view->isCompletionScheduled());
    EXPECT_TRUE(listed().isEmpty()) << "not while typing goes on";
    ASSERT_TRUE(waitForScheduledCompletion());
    // A coarse timer may fire up to a twentieth early.
    EXPECT_TRUE(sinceKey.elapsed() >= CodeTextView::completionDelay * 95 / 100) << "only after a pause";
    EXPECT_EQ(listed(), (QStringList{"print", "private"}));
    // Accepting does not open the list again for the word just chosen.
    QTest::keyClick(session.view, Qt::Key_Down);
    // Tab accepts the current entry just as Return does.
    QTest::keyClick(session.view, Qt::Key_Tab);
    EXPECT_EQ(shown(), QStringLiteral("print\nprint|"));
    EXPECT_FALSE(session.view->isCompletionScheduled());

    // Not with a selection, and never in a read-only pane.
    type(QStringLiteral("print\n‹pr›"));
    // Called directly, because a typed key would replace the selection that this step is about.
    session.view->scheduleCompletion();
    ASSERT_TRUE(waitForScheduledCompletion());
    EXPECT_TRUE(listed().isEmpty());
    QTest::keyClick(session.view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(listed(), (QStringList{"print", "private"})) << "asking still works";
    session.view->dismissCompletions();
    session.view->setEditable(false);
    session.view->scheduleCompletion();
    EXPECT_FALSE(session.view->isCompletionScheduled());
}

// The list as a person sees it, saved as screenshots/completion-popup.png in the build folder.
TEST_F(CompletionListTest, Screenshot)
{
    session.view->setTheme(Theme::defaultLight());
    session.view->applyTheme();
    type(QStringLiteral("struct RecentTable { size_t capacity; std::list<Key> recent; };\n"
                        "void RecentTable::rebuild() { recentItems.clear(); }\n\n    rec|"));
    // Neither keyword starts with "rec", and "RecentTable" differs in case, which leaves the two
    // words of the text.
    session.buffer.setLanguage(languageWithKeywords({QStringLiteral("return"), QStringLiteral("register")}));
    QTest::keyClick(session.view, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(session.view, Qt::Key_Down);
    CompletionPopup *popup = session.view->completionPopup();
    ASSERT_TRUE(popup && popup->isVisible());
    EXPECT_EQ(popup->candidates(), (QStringList{"recent", "recentItems"}));
    // The caret stands after the three units of "rec", so the word starts three before it; the
    // lower left corner of that position is taken to the screen, where the popup has its place.
    const QPoint caret = session.view->viewport()->mapToGlobal(
        session.view->viewToViewport(session.view->caretRectForOffset(session.view->selectedRange().location - 3)
                                         .bottomLeft())
            .toPoint());
    EXPECT_EQ(popup->pos(), caret) << "the list opens under the word it completes";

    // The picture is taller than the window by the popup's height, which leaves room for a list
    // that hangs below the edge. The popup is painted separately, at its screen position mapped
    // into the window.
    QImage shot(session.container->size() + QSize(0, popup->height()), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    session.container->render(&painter);
    popup->render(&painter, session.container->mapFromGlobal(popup->pos()));
    painter.end();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/completion-popup.png")));
    EXPECT_TRUE(popup->grab().save(folder + QStringLiteral("/completion-popup-list.png")));
}

} // namespace
