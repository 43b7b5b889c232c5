/*
 * Checks documents whose text comes from a generator, such as a plug-in's report, instead of from
 * the user. `virtualBuffer` builds one and fills it through `replaceVirtualText`, which works
 * although the document is read-only and leaves it clean. The tests then follow the edit revision,
 * the journal of edits and the `willChange` signal to see that real changes are recorded and
 * repeated ones are not. An ordinary editable document must ignore both virtual operations.
 */
#include "Core/Documents/EditorDocument.h"

#include "support/IsolatedTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const VirtualSource report{"com.example.lint", "report", "Lint", VirtualSource::Presentation::text};

// The first text already goes through `replaceVirtualText`, so tests that count edits read the
// revision after this returns.
std::unique_ptr<EditorDocument> virtualBuffer(const QString &text)
{
    auto document = std::make_unique<EditorDocument>(QUuid::createUuid(), 2, std::nullopt,
                                                     DocumentOrigin::makeVirtual(report));
    document->setCustomName("Lint Report");
    document->replaceVirtualText(text);
    return document;
}

using VirtualBufferTest = IsolatedTest;

TEST_F(VirtualBufferTest, StartsReadOnlyCleanAndUntitled)
{
    auto document = virtualBuffer("line 1\nline 2\n");
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_FALSE(document->isDirty());
    EXPECT_TRUE(document->isUntitled());
    EXPECT_EQ(document->displayName(), "Lint Report");
    EXPECT_EQ(document->textStorage().string(), "line 1\nline 2\n");

    EditorDocument editable(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    EXPECT_FALSE(editable.isReadOnly());
}

TEST_F(VirtualBufferTest, NewTextReplacesTheWholeTextAndStaysClean)
{
    auto document = virtualBuffer("old text");
    const qint64 revision = document->editRevision();
    document->replaceVirtualText("the plug-in's new text");
    EXPECT_EQ(document->textStorage().string(), "the plug-in's new text");
    // One edit covers the whole old text, the 8 units of "old text", even where old and new share
    // units. Whoever follows the journal from `revision` sees a single step.
    EXPECT_EQ(document->editsSince(revision),
              QList<BufferEdit>({{0, 8, "the plug-in's new text", revision + 1}}));
    EXPECT_FALSE(document->isDirty());
    EXPECT_TRUE(document->isReadOnly());
}

TEST_F(VirtualBufferTest, TheSameTextMakesNoEdit)
{
    auto document = virtualBuffer("one\ntwo\n");
    // Replacing the whole text with equal text could still move or drop bookmarks, so this one
    // shows that the call stops before it edits.
    document->setBookmarkedLines({2});
    const qint64 revision = document->editRevision();
    const auto journal = document->editsSince(0);
    document->replaceVirtualText("one\ntwo\n");
    EXPECT_EQ(document->editRevision(), revision);
    EXPECT_EQ(document->editsSince(0), journal);
    EXPECT_EQ(document->bookmarkedLines(), QList<qint64>{2});
}

TEST_F(VirtualBufferTest, AnEditableBufferIgnoresVirtualOperations)
{
    EditorDocument document(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    // Watches for the signal as well as the result, since announcing a change that never comes
    // would mislead listeners.
    QSignalSpy willChange(&document, &EditorDocument::willChange);
    document.replaceVirtualText("anything");
    document.updateVirtualSource(report);
    EXPECT_EQ(document.textStorage().length(), 0);
    EXPECT_EQ(document.editRevision(), 0);
    EXPECT_EQ(document.origin(), DocumentOrigin::editable());
    EXPECT_EQ(willChange.count(), 0);
}

TEST_F(VirtualBufferTest, ANewSourceIsAnnouncedOnlyWhenItDiffers)
{
    auto document = virtualBuffer("text");
    QSignalSpy willChange(document.get(), &EditorDocument::willChange);
    document->updateVirtualSource(report);
    EXPECT_EQ(willChange.count(), 0);

    VirtualSource relabelled = report;
    relabelled.label = "Lint (2 problems)";
    document->updateVirtualSource(relabelled);
    // Still 1 after both calls: the equal source added nothing, and a different label alone is
    // enough to count as a change.
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(document->origin().virtualSource(), relabelled);
}

} // namespace
