/*
 * Runs long seeded sequences of random actions on TextView, and checks extreme range lengths in a
 * separate test. Each step picks a pane and an action and lets the event loop run; checkInvariants
 * follows, and some steps also undo the history to its bottom and redo it. The baseline ties
 * replaceWhole to checkUndoToBaseline: it is the text at the bottom of the undo history, or no
 * value when that text is not known.
 */
#include "Text/TextStorage.h"
#include "Text/TextView.h"
#include "Text/UndoManager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

namespace {

// Two panes on one text, driven by random keys, clicks, whole-text replacements, undo and redo,
// resizes and wrapping; after every step the panes' selections must lie inside the text without
// splitting a surrogate pair, the line table must agree with the text, and undoing everything
// since the last replacement must give that text back.
class TextViewFuzz {
public:
    explicit TextViewFuzz(quint32 seed)
        : random(seed)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
        for (auto &view : views) {
            view = std::make_unique<TextView>(&storage, &undoManager);
            view->setFont(font);
            view->resize(240, 160);
            view->show();
        }
    }

    QString randomText(int maxLength)
    {
        // The maximum passed in counts pieces, not characters: 40 pieces of "word " make 200
        // characters.
        static const QString pieces[] = {QStringLiteral("a"),  QStringLiteral("b "), QStringLiteral("\n"),
                                         QStringLiteral("\t"), QStringLiteral("😀"), QStringLiteral("é"),
                                         QStringLiteral("e\u0301"), QStringLiteral("word ")};
        QString text;
        const int n = random.bounded(maxLength + 1);
        for (int i = 0; i < n; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        return text;
    }

    // Programmatic selections are taken as given, so the fuzz keeps them whole itself.
    qsizetype randomOffset()
    {
        const QString text = storage.string();
        qsizetype offset = random.bounded(int(text.size() + 1));
        // Steps back from the middle of a pair: in "a😀" offset 2 lies between the two halves and
        // becomes 1.
        if (offset > 0 && offset < text.size() && text.at(offset).isLowSurrogate())
            --offset;
        return offset;
    }

    void replaceWhole(bool keepHistory)
    {
        storage.setString(randomText(random.bounded(8) == 0 ? 400 : 40));
        // The history is cleared after the new text is set, so undoing what follows must end at
        // that text. With the history kept, older steps lie below the replacement, the baseline is
        // dropped, and the undo check does nothing until a later replacement clears the history.
        if (!keepHistory)
            undoManager.removeAllActions();
        baseline = keepHistory ? std::optional<QString>() : std::optional<QString>(storage.string());
    }

    void step()
    {
        TextView &view = *views[random.bounded(2)];
        const int choice = random.bounded(100);
        lastChoice = choice;
        struct KeyChoice {
            int key;
            Qt::KeyboardModifiers modifiers;
        };
        static const KeyChoice keys[] = {
            {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Right, Qt::NoModifier},  {Qt::Key_Up, Qt::NoModifier},
            {Qt::Key_Down, Qt::NoModifier},   {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Up, Qt::ShiftModifier},  {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Home, Qt::NoModifier},
            {Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Backspace, Qt::NoModifier},
            {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier},
            {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Backspace, Qt::ControlModifier},
            {Qt::Key_Delete, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_PageDown, Qt::ShiftModifier},
            {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier},
        };
        // The thresholds add up to percentages: 35 in 100 steps press a key, 20 insert text, 10
        // click, and so on down to 3 that check the undo history. Changing one bound also changes
        // the share of the branch after it.
        if (choice < 35) {
            const KeyChoice &key = keys[random.bounded(int(std::size(keys)))];
            QTest::keyClick(&view, Qt::Key(key.key), key.modifiers);
        } else if (choice < 55) {
            view.insertText(randomText(3));
        } else if (choice < 65) {
            // Points run from -10 to 249 across and -10 to 169 down, so some fall outside a 240 by
            // 160 view.
            const QPoint point(random.bounded(260) - 10, random.bounded(180) - 10);
            QTest::mouseClick(view.viewport(), Qt::LeftButton,
                              random.bounded(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier, point);
        } else if (choice < 70) {
            // The second range may lie before or inside the first, so the view is also given
            // unsorted and overlapping ranges.
            view.setSelectedRanges({TextRange::fromBounds(randomOffset(), randomOffset()), TextRange{randomOffset(), 0}});
        } else if (choice < 78) {
            view.undo();
        } else if (choice < 83) {
            view.redo();
        } else if (choice < 86) {
            view.resize(80 + random.bounded(400), 40 + random.bounded(300));
        } else if (choice < 89) {
            view.setWrapsLines(!view.wrapsLines());
        } else if (choice < 91) {
            replaceWhole(random.bounded(2) == 0);
        } else if (choice < 94) {
            view.selectAll();
        } else if (choice < 97) {
            // Draws the numbers 0 to 13; a movement numbered higher is not reached unless this
            // bound is raised.
            view.moveSelection(TextView::Movement(random.bounded(14)), random.bounded(2) == 0);
        } else {
            checkUndoToBaseline();
        }
        QCoreApplication::processEvents();
        if (random.bounded(6) == 0)
            view.viewport()->repaint();
    }

    void checkInvariants(int stepNumber)
    {
        const QString text = storage.string();
        ASSERT_EQ(storage.lineCount(), text.count(u'\n') + 1) << "step " << stepNumber;
        for (qsizetype line = 0, start = 0; line < storage.lineCount(); ++line) {
            ASSERT_EQ(storage.lineStart(line), start) << "step " << stepNumber;
            // The next start is worked out from the text alone: "ab\nc" gives 0, then 3. After the
            // last line the search finds nothing and start becomes 0, but the loop has ended by
            // then.
            start = text.indexOf(u'\n', start) + 1;
        }
        for (const auto &view : views) {
            for (const TextRange &range : view->selectedRanges()) {
                ASSERT_TRUE(range.fitsIn(text.size())) << "step " << stepNumber;
                for (const qsizetype offset : {range.location, range.end()}) {
                    // Offsets 0 and text.size() have a character on one side at most and cannot
                    // split a pair; leaving them out also keeps both index lookups in range.
                    ASSERT_FALSE(offset > 0 && offset < text.size() && text.at(offset - 1).isHighSurrogate()
                                 && text.at(offset).isLowSurrogate())
                        << "step " << stepNumber << " offset " << offset << " choice " << lastChoice;
                }
            }
        }
    }

    void checkUndoToBaseline()
    {
        if (!baseline)
            return;
        const QString now = storage.string();
        int undone = 0;
        // The cap ends the loop should the history never run out.
        for (; undoManager.canUndo() && undone < 10000; ++undone)
            views[0]->undo();
        EXPECT_EQ(storage.string(), *baseline);
        // Redoes just as many steps as were undone. Steps that an earlier action had already
        // undone must stay undone, or the text would not match the one noted above. Undoing in one
        // pane and redoing in the other also shows that they share the history.
        for (int i = 0; i < undone; ++i)
            views[1]->redo();
        EXPECT_EQ(storage.string(), now);
    }

    QRandomGenerator random;
    int lastChoice = 0;
    TextStorage storage;
    UndoManager undoManager;
    // Declared after the storage and the undo manager, so the views are destroyed before the
    // objects they point to.
    std::array<std::unique_ptr<TextView>, 2> views;
    std::optional<QString> baseline = QString();
};

TEST(TextViewFuzzTest, TwoPanesKeepTheirSelectionsAndTheHistoryInStep)
{
    for (const quint32 seed : {20261216u, 15u}) {
        TextViewFuzz fuzz(seed);
        fuzz.replaceWhole(false);
        for (int i = 0; i < 3000; ++i) {
            fuzz.step();
            fuzz.checkInvariants(i);
            // An ASSERT in checkInvariants returns from that method alone, so the loop asks for
            // failures itself and stops at the first bad step, naming the seed and step to repeat.
            if (::testing::Test::HasFailure())
                FAIL() << "seed " << seed << " step " << i;
        }
    }
}

// A length meaning "to the end" may be the largest the type holds; adding it must not wrap.
TEST(TextViewFuzzTest, RangesAsLongAsTheTypeAllowsReachTheEnd)
{
    const qsizetype huge = std::numeric_limits<qsizetype>::max();
    TextStorage storage(QStringLiteral("one\ntwo\nthree"));
    TextView view(&storage);
    view.resize(200, 100);
    // The text has 13 characters, so from 4 there are 9 left. Adding 4 to the largest value would
    // overflow; the length has to be cut to what remains.
    view.setSelectedRanges({TextRange{4, huge}});
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 9}));
    EXPECT_EQ(view.lineRangeForRange(TextRange{5, huge}), (TextRange{4, 9}));
    TextLayout &layout = *view.textLayout();
    EXPECT_EQ(layout.boundingRect(TextRange{4, huge}), layout.boundingRect(TextRange{4, 9}));
    int rows = 0;
    // Returning false stops the enumeration, so a runaway one ends after ten rows. The expected
    // two are "two" and "three".
    layout.enumerateLineFragments(TextRange{4, huge}, [&](const TextLayout::LineFragment &) { return ++rows < 10; });
    EXPECT_EQ(rows, 2);
}

} // namespace
