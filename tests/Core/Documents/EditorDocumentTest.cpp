/*
 * Exercises a document held in memory: how its dirty state, edit journal, bookmarks, highlighter
 * and pane sessions react to edits. Documents are built from a given text without reading a file,
 * and the edit helper changes them as a text view would, registering the inverse with the undo
 * manager before replacing and refreshing the dirty state after. Some tests write to the text
 * storage directly instead, to show that the journal follows the storage itself. Highlighters and
 * sessions come from static factories, which tests replace with recorders and the fixture clears
 * at the end.
 */
#include "Core/Documents/EditorDocument.h"

#include "Core/Documents/TextDigest.h"

#include "Core/Languages/LanguageRegistry.h"
#include "support/IsolatedTest.h"

#include <QColor>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::unique_ptr<EditorDocument> untitled(qint64 number = 1, const DocumentOrigin &origin = {})
{
    return std::make_unique<EditorDocument>(QUuid::createUuid(), number, std::nullopt, origin);
}

std::unique_ptr<EditorDocument> fileDocument(const QString &text, const TextEncoding &encoding = TextEncoding::utf8(),
                                             LineEnding lineEnding = LineEnding::lf)
{
    // The text is handed over as if it had been loaded, so the path need not exist and this helper
    // writes nothing to it.
    return std::make_unique<EditorDocument>(QUuid::createUuid(), QUrl::fromLocalFile("/tmp/notes.txt"),
                                            LoadedFile{text, encoding, lineEnding});
}

// Replaces characters the way a pane's text view does: the inverse goes onto the document's
// undo history as a step of its own, and the dirty state is refreshed after the change.
void edit(EditorDocument &document, qsizetype location, qsizetype length, const QString &replacement)
{
    UndoManager &undo = document.documentUndoManager();
    // Read before the replacement, since afterwards these characters are gone and the inverse
    // could not be built.
    const QString replaced = document.textStorage().substring({location, length}).value();
    // Undoing calls edit again, which registers the inverse of the inverse and so gives redo. For
    // "d" typed at 3 in "abc", the step registered is edit(3, 1, ""), and running it registers
    // edit(3, 0, "d"). The closure holds the document by reference, so the document must outlive
    // its undo history.
    undo.registerUndo([&document, location, insertedLength = replacement.size(), replaced] {
        edit(document, location, insertedLength, replaced);
    });
    ASSERT_TRUE(document.textStorage().replaceCharacters({location, length}, replacement));
    document.refreshDirtyState();
    if (!undo.isUndoing() && !undo.isRedoing())
        QCoreApplication::processEvents(); // closes the undo step, as the end of a key event does
}

void type(EditorDocument &document, qsizetype at, const QString &text)
{
    edit(document, at, 0, text);
}

class EditorDocumentTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // Factories installed by a test capture its locals or the fixture, so they must be gone
        // before the next test makes a document.
        DocumentHighlighting::setFactory({});
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }
};

TEST_F(EditorDocumentTest, Names)
{
    // The file name wins over the custom name, and that over the numbered name; in the third row
    // the custom name is set but not shown.
    const struct {
        qint64 untitledNumber;
        std::optional<QString> customName;
        std::optional<QUrl> url;
        const char *displayName;
        const char *fullPath;
    } rows[] = {
        {3, std::nullopt, std::nullopt, "new 3", "new 3"},
        {3, "Report", std::nullopt, "Report", "Report"},
        {3, "Report", QUrl::fromLocalFile("/home/a b/main.cpp"), "main.cpp", "/home/a b/main.cpp"},
    };
    for (const auto &row : rows) {
        auto document = untitled(row.untitledNumber);
        document->setCustomName(row.customName);
        document->setUrl(row.url);
        EXPECT_EQ(document->displayName(), QString::fromUtf8(row.displayName));
        EXPECT_EQ(document->fullPath(), QString::fromUtf8(row.fullPath));
        EXPECT_EQ(document->isUntitled(), !row.url.has_value());
    }
}

TEST_F(EditorDocumentTest, StartsCleanAtRevisionZeroWithTheTablesInitialValues)
{
    auto document = untitled();
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_EQ(document->language(), LanguageRegistry::shared().plainText());
    EXPECT_EQ(document->encoding(), TextEncoding::utf8());
    EXPECT_EQ(document->lineEnding(), LineEnding::lf);
    EXPECT_EQ(document->editRevision(), 0);
    // An empty list means nothing has changed since that revision. It is a different answer from
    // std::nullopt, which says that the journal cannot tell.
    EXPECT_EQ(document->editsSince(0), QList<BufferEdit>{});
    EXPECT_TRUE(document->sessions().empty());
    EXPECT_FALSE(document->unplacedPaneID().isNull());
    EXPECT_EQ(document->highlighter(), nullptr); // no highlighting layer installed here
}

TEST_F(EditorDocumentTest, AFileDocumentIsCleanAndItsLoadIsTheFirstEdit)
{
    auto document = fileDocument("one\ntwo\n", TextEncoding::utf16LE(), LineEnding::crlf);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(document->textStorage().string(), "one\ntwo\n");
    EXPECT_EQ(document->encoding(), TextEncoding::utf16LE());
    EXPECT_EQ(document->lineEnding(), LineEnding::crlf);
    EXPECT_EQ(document->displayName(), "notes.txt");
    // The loaded text counts as an insertion at 0 that leads from revision 0 to 1, so a reader
    // starting from an empty text can catch up by the journal alone.
    EXPECT_EQ(document->editsSince(0), QList<BufferEdit>({{0, 0, "one\ntwo\n", 1}}));

    // One unit over the limit is too much to journal: the revision still goes to 1, but the step
    // from 0 can no longer be given as edits.
    auto large = fileDocument(QString(EditorDocument::journalUnitLimit + 1, 'x'));
    EXPECT_EQ(large->editRevision(), 1);
    EXPECT_EQ(large->editsSince(1), QList<BufferEdit>{});
    EXPECT_EQ(large->editsSince(0), std::nullopt);
}

TEST_F(EditorDocumentTest, DirtyStateFollowsTextEncodingAndLineEnding)
{
    auto document = fileDocument("abc");
    EditorDocument &doc = *document;
    UndoManager &undo = doc.documentUndoManager();

    type(doc, 3, "d");
    EXPECT_TRUE(doc.isDirty());
    undo.undo();
    EXPECT_FALSE(doc.isDirty()) << "undone back to the saved text";
    edit(doc, 0, 1, "x"); // same length, other text
    EXPECT_TRUE(doc.isDirty());
    // "xbc" becomes the saved text here, so the undo to "abc" now leads away from it and the redo
    // back to it.
    doc.recordSavedState(); // saved
    EXPECT_FALSE(doc.isDirty());
    undo.undo();
    EXPECT_TRUE(doc.isDirty()) << "the saved text is now the edited one";
    undo.redo();
    EXPECT_FALSE(doc.isDirty());

    doc.setEncoding(TextEncoding::latin1());
    EXPECT_TRUE(doc.isDirty()) << "the file does not have the chosen encoding yet";
    // Typing and undoing has the text judged afresh, and it equals the saved one again; only the
    // encoding keeps the document dirty.
    type(doc, 0, "y");
    undo.undo();
    EXPECT_TRUE(doc.isDirty()) << "a text back at its saved state does not forget the encoding";
    doc.setEncoding(TextEncoding::utf8());
    EXPECT_FALSE(doc.isDirty());

    doc.setLineEnding(LineEnding::crlf);
    EXPECT_TRUE(doc.isDirty());
    doc.refreshDirtyState();
    EXPECT_TRUE(doc.isDirty());
    doc.recordSavedState();
    EXPECT_FALSE(doc.isDirty());
    doc.setLineEnding(LineEnding::lf);
    EXPECT_TRUE(doc.isDirty()) << "the file now has CRLF";
}

TEST_F(EditorDocumentTest, UntitledBufferIsJudgedByItsTextAlone)
{
    auto document = untitled();
    document->setEncoding(TextEncoding::latin1());
    document->setLineEnding(LineEnding::crlf);
    EXPECT_FALSE(document->isDirty()) << "nothing on disk to differ from";
    type(*document, 0, "a");
    EXPECT_TRUE(document->isDirty());
}

TEST_F(EditorDocumentTest, RefreshingAnUnchangedStatePublishesNothing)
{
    auto document = untitled();
    type(*document, 0, "a");
    QSignalSpy willChange(document.get(), &EditorDocument::willChange);
    QSignalSpy dirtyChanged(document.get(), &EditorDocument::isDirtyChanged);
    document->refreshDirtyState();
    EXPECT_EQ(willChange.count(), 0);
    EXPECT_EQ(dirtyChanged.count(), 0);
    // The deletion empties the buffer again, which turns dirty into clean: one announcement before
    // the change and one signal after it.
    edit(*document, 0, 1, "");
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(dirtyChanged.count(), 1);
}

TEST_F(EditorDocumentTest, ALargeTextOfTheSavedLengthIsHashedOnceTypingPauses)
{
    // One unit over the limit for hashing at once, and the edit keeps the length, so neither a
    // quick hash nor the length can settle the question.
    auto document = fileDocument(QString(EditorDocument::immediateHashLimit + 1, 'a'));
    edit(*document, 5, 1, "b");
    EXPECT_TRUE(document->isDirty()) << "counted as changed until the hash tells";
    EXPECT_TRUE(document->isDirtyStateDeferred());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDirtyStateDeferred(); }, 30'000));
    EXPECT_TRUE(document->isDirty()) << "the hash finds the text changed";

    edit(*document, 5, 1, "a");
    EXPECT_TRUE(document->isDirty());
    // The spy starts after the edit, so wait() ends on the change that the deferred hash
    // publishes.
    QSignalSpy dirtyChanged(document.get(), &EditorDocument::isDirtyChanged);
    EXPECT_TRUE(dirtyChanged.wait(30'000));
    EXPECT_FALSE(document->isDirty()) << "back at the saved text";
}

// Text of `length` units that differs from itself moved by one.
QString variedText(qsizetype length)
{
    QString text(length, Qt::Uninitialized);
    // The letters repeat every 23 units, so neighbours differ and text moved by 1 or by 5 is not
    // equal to itself. A run of one letter would hide such a move.
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(char16_t(u'a' + i % 23));
    return text;
}

TEST_F(EditorDocumentTest, TheDirtyTestComparesEveryBlockBetweenTheUnchangedEnds)
{
    // Several digest blocks, short enough to be compared at once.
    const QString text = variedText(4 * TextDigest::blockLength + 7);
    const qsizetype end = text.size();
    // Three units into the fourth block, so two whole blocks lie between this offset and the edits
    // at 5.
    const qsizetype lastBlock = 3 * TextDigest::blockLength + 3;
    const auto at = [&text](qsizetype offset) { return QString(text.at(offset)); };
    struct Step {
        qsizetype location;
        qsizetype length;
        QString replacement;
        bool dirty;
    };
    const struct {
        const char *name;
        // In "moved back", the k at 10 pushes the unit from end - 6 to end - 5, where the second
        // step deletes it. The length is the saved one again, but the units between are moved by
        // one. Taking out the k and putting at(end - 6) back at end - 6 restores the text.
        std::vector<Step> steps;
    } rows[] = {
        {"changed and changed back", {{5, 1, "#", true}, {5, 1, at(5), false}}},
        {"two far blocks, one put back", {{5, 1, "#", true}, {lastBlock, 1, "#", true}, {5, 1, at(5), true}}},
        {"typed and deleted again", {{10, 0, "xyz", true}, {10, 3, "", false}}},
        {"the same length, the text between moved", {{10, 0, "k", true}, {end - 5, 1, "", true}}},
        {"moved back", {{10, 0, "k", true}, {end - 5, 1, "", true}, {10, 1, "", true}, {end - 6, 0, at(end - 6), false}}},
        {"clean again, then changed", {{5, 1, "#", true}, {5, 1, at(5), false}, {end - 1, 1, "#", true}}},
    };
    for (const auto &row : rows) {
        auto document = fileDocument(text);
        for (const Step &step : row.steps) {
            edit(*document, step.location, step.length, step.replacement);
            EXPECT_EQ(document->isDirty(), step.dirty) << row.name << " at " << step.location;
        }
    }
}

TEST_F(EditorDocumentTest, ALargeTextUndoneToItsSavedStateIsCleanOnceTypingPauses)
{
    const QString text = variedText(EditorDocument::immediateHashLimit + 3 * TextDigest::blockLength);
    auto document = fileDocument(text);
    // The first two edits add and remove 5 units and the third swaps 3 for 3, so the length ends
    // where it started.
    type(*document, text.size() / 2, "typed");
    edit(*document, 3, 5, "");
    edit(*document, text.size() - 10, 3, "end");
    UndoManager &undo = document->documentUndoManager();
    // Takes back only the last edit; the text between offset 3 and the middle is still moved by
    // five.
    undo.undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDirtyStateDeferred(); }, 30'000));
    EXPECT_TRUE(document->isDirty()) << "as long as the saved text, the text between its ends moved";
    undo.undo();
    undo.undo();
    ASSERT_EQ(document->textStorage().string(), text);
    QSignalSpy dirtyChanged(document.get(), &EditorDocument::isDirtyChanged);
    EXPECT_TRUE(dirtyChanged.wait(30'000));
    EXPECT_FALSE(document->isDirty());
}

TEST_F(EditorDocumentTest, PublishedAssignmentsAreAnnouncedBeforeTheyTakeEffect)
{
    auto document = untitled();
    // The slot reads the property while the announcement is being sent, so the first entry is the
    // old value, false, although true is being assigned.
    std::vector<bool> readOnlyWhenAnnounced;
    QObject::connect(document.get(), &EditorDocument::willChange, document.get(),
                     [&] { readOnlyWhenAnnounced.push_back(document->isReadOnly()); });
    QSignalSpy readOnlyChanged(document.get(), &EditorDocument::isReadOnlyChanged);
    document->setReadOnly(true);
    document->setReadOnly(true); // the value already held is announced too
    EXPECT_EQ(readOnlyWhenAnnounced, (std::vector<bool>{false, true}));
    EXPECT_EQ(readOnlyChanged.count(), 2);
}

TEST_F(EditorDocumentTest, EachCharacterEditIsJournalled)
{
    auto document = fileDocument("0123456789abcdef\n");
    EditorDocument &doc = *document;
    type(doc, 10, "X");
    edit(doc, 3, 1, "");
    edit(doc, 0, 3, "fives");
    EXPECT_EQ(doc.editRevision(), 4);
    // Asked from revision 1, so the load is left out. Each edit is given in the coordinates of the
    // text as it stood just before it, which means a reader must replay them in order.
    EXPECT_EQ(doc.editsSince(1), QList<BufferEdit>({{10, 0, "X", 2}, {3, 1, "", 3}, {0, 3, "fives", 4}}));

    // Colouring is not an edit.
    const std::optional<QList<BufferEdit>> before = doc.editsSince(0);
    doc.setBookmarkOffsets(QSet<qint64>{4});
    ASSERT_TRUE(doc.textStorage().addAttribute("colour", QColor(Qt::red), {0, 5}));
    EXPECT_EQ(doc.editRevision(), 4);
    EXPECT_EQ(doc.editsSince(0), before);
    EXPECT_EQ(doc.bookmarkOffsets(), QSet<qint64>{4});
}

TEST_F(EditorDocumentTest, EditsSinceARevision)
{
    auto document = untitled();
    for (const char *text : {"a", "b", "c"})
        type(*document, 0, text); // revisions 1 to 3
    const struct {
        qint64 revision;
        std::optional<qsizetype> editsAfter; // the number of journalled edits returned
    } rows[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, std::nullopt}, {-1, std::nullopt}};
    for (const auto &row : rows) {
        // Revision 4 lies ahead of the document and -1 before its start: both give std::nullopt,
        // while 3, the current one, gives an empty list.
        const auto edits = document->editsSince(row.revision);
        ASSERT_EQ(edits.has_value(), row.editsAfter.has_value()) << row.revision;
        if (edits) {
            EXPECT_EQ(edits->size(), *row.editsAfter) << row.revision;
        }
    }
}

TEST_F(EditorDocumentTest, TheJournalRestartsAfterAnEditBeyondItsLimits)
{
    const QString paste(70'000, 'p');
    const QString half(EditorDocument::journalUnitLimit / 2, 'h');
    const struct {
        const char *what;
        std::vector<QString> edits;
    } rows[] = {
        {"one edit too many", std::vector<QString>(EditorDocument::journalEditLimit + 1, "e")},
        {"one paste too long", {paste}},
        {"inserted units beyond the limit together", {half, half, "x"}},
    };
    for (const auto &row : rows) {
        auto document = untitled();
        // These replacements go straight to the storage, past the edit helper, so the journal must
        // notice them without an undo step or a dirty refresh.
        for (const QString &text : row.edits)
            document->textStorage().replaceCharacters({0, 0}, text).value();
        const qint64 last = document->editRevision();
        EXPECT_EQ(document->editsSince(last), QList<BufferEdit>{}) << row.what;
        // Not even the last step can be given: the edit that broke the limit is dropped along with
        // those before it.
        EXPECT_EQ(document->editsSince(last - 1), std::nullopt) << row.what;
        EXPECT_EQ(document->editsSince(0), std::nullopt) << row.what;

        // The journal bridges again from the revision it restarted at.
        document->textStorage().replaceCharacters({0, 1}, "").value();
        EXPECT_EQ(document->editsSince(last), QList<BufferEdit>({{0, 1, "", last + 1}})) << row.what;
    }

    auto full = untitled();
    for (int edit = 0; edit < EditorDocument::journalEditLimit; ++edit)
        full->textStorage().replaceCharacters({0, 0}, "e").value();
    EXPECT_EQ(full->editsSince(0)->size(), EditorDocument::journalEditLimit) << "exactly at the limit, all kept";
}

TEST_F(EditorDocumentTest, BookmarksMoveWithTheirLines)
{
    // Lines "aaaaaaaa", "b", "cccccc", "d" start at 0, 9, 11 and 18.
    const QString text = "aaaaaaaa\nb\ncccccc\nd";
    const struct {
        const char *what;
        QSet<qint64> bookmarks;
        // Offsets up to the start of the replaced range stay, and those at or behind its end move
        // by the change in length. One inside falls back to the start, unless the length is
        // unchanged. Replacing {10, 4} by "Z" takes 11 to 10 and 18 to 15; deleting {5, 10} takes
        // 9 and 11 both to 5, where the set keeps one.
        TextRange replaced;
        const char *replacement;
        QSet<qint64> expected;
    } rows[] = {
        {"a line inserted above", {9, 11}, {9, 0}, "new\n", {9, 15}},
        {"typing inside a bookmarked line", {11}, {13, 0}, "xy", {11}},
        {"a line inserted below", {9}, {11, 0}, "new\n", {9}},
        {"the bookmarked line deleted from its first character", {11}, {11, 7}, "", {11}},
        // Moving by the whole change would carry it onto the first line.
        {"the bookmarked line deleted from the end of the line above", {11}, {10, 7}, "", {10}},
        {"a deletion across several bookmarks", {9, 11, 18}, {5, 10}, "", {5, 8}},
        {"lines joined", {9, 11}, {10, 1}, "", {9, 10}},
        {"a replacement starting on the line above", {11, 18}, {10, 4}, "Z", {10, 15}},
        {"no change in length", {11}, {10, 4}, "wxyz", {11}},
        {"the first line deleted", {0, 9}, {0, 9}, "", {0}},
    };
    for (const auto &row : rows) {
        auto document = fileDocument(text);
        document->setBookmarkOffsets(row.bookmarks);
        edit(*document, row.replaced.location, row.replaced.length, QString::fromUtf8(row.replacement));
        EXPECT_EQ(document->bookmarkOffsets(), row.expected) << row.what;
    }
}

TEST_F(EditorDocumentTest, BookmarkedLines)
{
    const struct {
        const char *text;
        QSet<qint64> bookmarks;
        QList<qint64> lines;
    } rows[] = {
        {"abcdef\nxy", {0, 3}, {1}},
        {"ab\ncd\n", {6}, {3}},
        {"ab\ncd\n", {2, 3}, {1, 2}},
        {"ab\ncd", {-1, 6, 3}, {2}},
        {"", {0}, {1}},
    };
    for (const auto &row : rows) {
        auto document = fileDocument(row.text);
        document->setBookmarkOffsets(row.bookmarks);
        EXPECT_EQ(document->bookmarkedLines(), row.lines) << row.text;
    }
}

TEST_F(EditorDocumentTest, SettingBookmarkedLines)
{
    const struct {
        QList<qint64> lines;
        QSet<qint64> offsets;
    } rows[] = {
        {{}, {}},
        {{0, 4}, {}},
        {{1, 3, 3}, {0, 6}},
        {{2}, {3}},
    };
    for (const auto &row : rows) {
        auto document = fileDocument("ab\ncd\n");
        // Set beforehand, to show that the new lines replace the old bookmarks. With {0, 4}
        // neither line exists, so no bookmark is left.
        document->setBookmarkOffsets({5});
        document->setBookmarkedLines(row.lines);
        EXPECT_EQ(document->bookmarkOffsets(), row.offsets) << row.lines.size();
    }
}

// Records what the document asks of its highlighter.
struct HighlightingCalls {
    int made = 0;
    QStringList languages;
    QList<qint64> invalidatedFrom;
};

class RecordingHighlighting : public DocumentHighlighting {
public:
    explicit RecordingHighlighting(HighlightingCalls &calls)
        : m_calls(calls)
    {
        ++m_calls.made;
    }
    void update(const LanguageDefinition &language) override { m_calls.languages.append(language.id); }
    void invalidate(qint64 fromCharacter, const TextStorage &, const LineIndex &) override
    {
        m_calls.invalidatedFrom.append(fromCharacter);
    }
    // What the panes ask; a document alone never does.
    void setStyle(const Theme &, const TextAttributes &) override {}
    void resetStates() override {}
    void highlight(TextStorage &, TextRange, const LineIndex &) override {}

private:
    // Belongs to the test, which must declare it before its documents so that it outlives their
    // highlighters.
    HighlightingCalls &m_calls;
};

TEST_F(EditorDocumentTest, TheHighlighterIsMadeOnFirstUseAndFollowsLanguageAndEdits)
{
    HighlightingCalls calls;
    DocumentHighlighting::setFactory([&calls](const LanguageDefinition &, const Theme &) {
        return std::make_unique<RecordingHighlighting>(calls);
    });
    auto document = fileDocument("one\ntwo\n"); // the load invalidates from 0
    EXPECT_EQ(calls.made, 1);
    type(*document, 5, "x");
    EXPECT_EQ(calls.invalidatedFrom, QList<qint64>({0, 5}));

    // An untitled buffer has no load to invalidate, so the language assignment is the first thing
    // to need a highlighter.
    auto unshown = untitled();
    unshown->setLanguage(LanguageRegistry::shared().language("cpp").value());
    EXPECT_EQ(calls.made, 2) << "made at the assignment, before the document was ever shown";
    // The list is shared by both documents, yet has one entry: the file document never had a
    // language assigned, and making its highlighter is no update.
    EXPECT_EQ(calls.languages, QStringList{"cpp"});
}

// Records, in one log for all panes, what the document asks of its panes' sessions.
class RecordingSession : public DocumentSession {
public:
    RecordingSession(const QUuid &paneID, QStringList &log)
        : m_paneID(paneID)
        , m_log(log)
    {
    }

    QUuid paneID() const override { return m_paneID; }
    void setPaneID(const QUuid &paneID) override { m_paneID = paneID; }
    void tearDown() override { note("tearDown"); }
    void applySettings(bool onlyWhatChanged) override { note(onlyWhatChanged ? "applySettings(true)" : "applySettings(false)"); }
    void syncFrames() override { note("syncFrames"); }
    void refreshGutterWidth() override { note("refreshGutterWidth"); }
    void updateCaretInfo() override { note("updateCaretInfo"); }
    void applySpellChecking() override { note("applySpellChecking"); }
    void repaintVisible() override { note("repaintVisible"); }
    TextRange selectedRange() const override { return {}; }
    void setSelectedRange(TextRange) override {}
    void setEditable(bool editable) override { note(editable ? "editable" : "read-only"); }
    void redisplay() override { note("redisplay"); }
    // Records the replacement without carrying it out, so a test sees what was asked for while the
    // document's text stays the same.
    void replaceEntireText(const QString &text, const QString &actionName) override
    {
        note(actionName + ": " + text);
    }

private:
    void note(const QString &call) { m_log.append(m_paneID.toString(QUuid::WithoutBraces).left(1) + " " + call); }

    QUuid m_paneID;
    QStringList &m_log;
};

// Panes named by one digit, so that the log reads as "1 tearDown".
QUuid pane(int digit)
{
    // arg() replaces every %1 at once, so the id starts with the digit eight times. The digit must
    // be 0 to 9 for the id to keep its form.
    return QUuid(QString("%1%1%1%1%1%1%1%1-0000-0000-0000-000000000000").arg(digit));
}

class EditorDocumentPanesTest : public EditorDocumentTest {
protected:
    void SetUp() override
    {
        EditorDocumentTest::SetUp();
        // The factory captures the fixture to reach its log. Documents are locals of the tests, so
        // the log still exists when their sessions are torn down.
        DocumentSession::setFactory([this](EditorDocument &, const QUuid &paneID) {
            return std::make_unique<RecordingSession>(paneID, log);
        });
    }

    QStringList log;
};

TEST_F(EditorDocumentPanesTest, APaneHasOneSessionMadeAndConfiguredOnce)
{
    auto document = untitled();
    int configured = 0;
    document->setConfigureSession([&configured](DocumentSession &) { ++configured; });
    DocumentSession *first = document->session(pane(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(document->session(pane(1)), first);
    EXPECT_EQ(configured, 1);
    EXPECT_NE(document->session(pane(2)), first);
    EXPECT_EQ(document->sessions().size(), 2u);

    DocumentSession::setFactory({});
    EXPECT_EQ(untitled()->session(pane(1)), nullptr) << "no session layer installed";
}

TEST_F(EditorDocumentPanesTest, MovingAndDiscardingSessions)
{
    // Moving to the same pane or from a pane without a session changes nothing, and in the second
    // case pane 2 keeps its own. Moving to a free pane keeps the session's place in the order.
    // Moving onto an occupied pane ends the session that was there, hence the one tearDown.
    const struct {
        int from;
        int to;
        QStringList log;
        QList<int> panes; // of the sessions left, in order
        int movedIn;       // the pane of the session made in pane 1
    } rows[] = {
        {1, 1, {}, {1, 2}, 1},
        {3, 2, {}, {1, 2}, 1},
        {1, 3, {}, {3, 2}, 3},
        {1, 2, {"2 tearDown"}, {2}, 2},
    };
    for (const auto &row : rows) {
        auto document = untitled();
        DocumentSession *moved = document->session(pane(1));
        document->session(pane(2));
        log.clear();
        document->moveSession(pane(row.from), pane(row.to));
        EXPECT_EQ(log, row.log) << row.from << " to " << row.to;
        QList<int> panes;
        for (const auto &session : document->sessions())
            panes.append(session->paneID().toString(QUuid::WithoutBraces).left(1).toInt());
        EXPECT_EQ(panes, row.panes);
        // session() would make a new one for a pane without any, so equal pointers prove that the
        // same object was moved.
        EXPECT_EQ(document->session(pane(row.movedIn)), moved);
    }

    auto document = untitled();
    document->session(pane(1));
    document->session(pane(2));
    document->discardSession(pane(3));
    document->discardSession(pane(1));
    EXPECT_EQ(document->sessions().size(), 1u);
    log.clear();
    document.reset();
    EXPECT_EQ(log, QStringList{"2 tearDown"}) << "a released document ends its sessions";
}

TEST_F(EditorDocumentPanesTest, EveryPaneFollowsEditabilityLanguageAndReplacedText)
{
    auto document = std::make_unique<EditorDocument>(
        QUuid::createUuid(), 1, std::nullopt,
        DocumentOrigin::makeVirtual({"com.example", "key", {}, VirtualSource::Presentation::text}));
    document->session(pane(1));
    document->session(pane(2));
    log.clear();

    document->applyEditability();
    document->setLanguage(LanguageRegistry::shared().language("cpp").value());
    document->replaceVirtualText("new");
    // Each request finishes with pane 1 before it turns to pane 2: editability takes one call, the
    // language three and the new text four. replaceEntireText is absent, so the virtual text is
    // not put in through a pane.
    EXPECT_EQ(log, QStringList({
                       "1 read-only", "2 read-only",
                       "1 applySpellChecking", "1 repaintVisible", "1 redisplay",
                       "2 applySpellChecking", "2 repaintVisible", "2 redisplay",
                       "1 applySettings(false)", "1 syncFrames", "1 refreshGutterWidth", "1 updateCaretInfo",
                       "2 applySettings(false)", "2 syncFrames", "2 refreshGutterWidth", "2 updateCaretInfo",
                   }));
}

TEST_F(EditorDocumentPanesTest, TrimmingIsOneReplacementThroughAPane)
{
    const struct {
        QString text;
        // In the fourth row the first space carries a combining accent and so is part of a
        // character, leaving only the last space to go. The no-break space, form feed and vertical
        // tab of the fifth row are not trimmed.
        std::optional<QString> trimmed; // none: no edit
    } rows[] = {
        {"a  \nb\t\n \t\nc", "a\nb\n\nc"},
        {"clean\nlines\n", std::nullopt},
        {"", std::nullopt},
        // Only spaces and tabs that are characters of their own go.
        {QString("x ") + QChar(0x0301) + " ", QString("x ") + QChar(0x0301)},
        {QString("x") + QChar(0x00A0) + "\f\v", std::nullopt},
    };
    for (const auto &row : rows) {
        auto document = fileDocument(row.text);
        log.clear();
        document->trimTrailingWhitespace();
        // No pane shows the document, so the trimming goes through a session for the unplaced
        // pane, whose first digit is looked up because its id is not fixed.
        const QString unplaced = document->unplacedPaneID().toString(QUuid::WithoutBraces).left(1);
        EXPECT_EQ(log, row.trimmed ? QStringList{unplaced + " Trim Trailing Space: " + *row.trimmed} : QStringList{})
            << row.text.toStdString();
    }

    auto shown = fileDocument("a \n");
    shown->session(pane(1));
    log.clear();
    shown->trimTrailingWhitespace();
    EXPECT_EQ(log, QStringList{"1 Trim Trailing Space: a\n"}) << "the first pane that shows it";
}

} // namespace
