/*
 * Runs EditorDocument against real files in a test folder: opening, saving, reloading, reading
 * again in another encoding, and noticing changes made from outside. Most tests write bytes, open
 * them, then alter the buffer, the file or both, and compare three things: the buffer's text, the
 * bytes on disk and the dirty state. Edits go straight to the text storage, so the tests follow
 * them with refreshDirtyState(). Background saves and deferred hashing end later, so the tests
 * wait for them with qWaitFor(), which keeps the event loop running.
 */
#include "Core/Documents/EditorDocument.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Core/Settings/AppSettings.h"
#include "support/FileSizeLimit.h"
#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using Code = TextFileError::Code;

class EditorDocumentFileTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Opening a file adds it to the recent files of the shared settings, so the reset keeps
        // one test's files out of the next.
        AppSettings::resetSharedForTesting();
    }

    // Replaces a file that already has this name, so the tests also use it to play another program
    // that changes a file under an open document.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        return QUrl::fromLocalFile(writeTestFile(pathFor(name), bytes));
    }

    // A file that cannot be opened gives a marker text, since an empty array would look the same
    // as an empty file.
    static QByteArray read(const QUrl &url)
    {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Returns void because the ASSERT macros need it; a failed one leaves this helper but not the
    // test that called it.
    static void setModified(const QUrl &url, const QDateTime &when)
    {
        QFile file(url.toLocalFile());
        // QFile sets times only on an open file, and ReadWrite opens it without cutting its
        // content.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    static QDateTime modified(const QUrl &url)
    {
        QFile file(url.toLocalFile());
        return file.fileTime(QFileDevice::FileModificationTime);
    }

    // Gives null after recording the failure, so a caller that goes on to use the document has to
    // check it first. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    std::unique_ptr<EditorDocument> open(const QUrl &url)
    {
        auto opened = EditorDocument::open(url, QUuid::createUuid());
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message.toStdString());
        return opened ? std::move(*opened) : nullptr;
    }

    // Appends at the end of the text: the range starts at the current length and covers nothing.
    static void type(EditorDocument &document, const QString &text)
    {
        ASSERT_TRUE(document.textStorage().replaceCharacters({document.textStorage().length(), 0}, text));
        document.refreshDirtyState();
    }
};

TEST_F(EditorDocumentFileTest, OpenNormalisesBreaksPicksTheLanguageAndSavesBackUnchanged)
{
    const struct {
        const char *name;
        // The UTF-16 row passes its size because the bytes contain zeros, where a plain conversion
        // would stop: 2 for the mark and 2 for each of three characters make 8. Its literal is
        // split after \xFE since the "a" would otherwise be read as another hex digit.
        QByteArray bytes;
        QString text;
        TextEncoding encoding;
        // A file without any break, such as the empty one, counts as lf.
        LineEnding lineEnding;
        // The rows also fix the order of the evidence: "tool.py" stays python although its first
        // line names bash, and in "run.txt" the "#!" line counts even after two blank lines.
        const char *language;
    } rows[] = {
        {"crlf.txt", "one\r\ntwo\r\n", "one\ntwo\n", TextEncoding::utf8(), LineEnding::crlf, "normal"},
        {"bom.txt", "\xEF\xBB\xBFhi\n", "hi\n", TextEncoding::utf8BOM(), LineEnding::lf, "normal"},
        {"wide.txt", QByteArray("\xFF\xFE" "a\0\r\0b\0", 8), "a\nb", TextEncoding::utf16LE(), LineEnding::cr, "normal"},
        // A name that says nothing, or says plain text, leaves the "#!" line to decide.
        {"runner", "#!/usr/bin/env python3\nprint(1)\n", "#!/usr/bin/env python3\nprint(1)\n", TextEncoding::utf8(),
         LineEnding::lf, "python"},
        {"run.txt", "\n\n#!/bin/bash\necho\n", "\n\n#!/bin/bash\necho\n", TextEncoding::utf8(), LineEnding::lf, "bash"},
        {"tool.py", "#!/bin/bash\n", "#!/bin/bash\n", TextEncoding::utf8(), LineEnding::lf, "python"},
        {"empty", "", "", TextEncoding::utf8(), LineEnding::lf, "normal"},
        {"breaks", "\n\n\n", "\n\n\n", TextEncoding::utf8(), LineEnding::lf, "normal"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = write(QString::fromUtf8(row.name), row.bytes);
        auto document = open(url);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->textStorage().string(), row.text);
        EXPECT_EQ(document->encoding(), row.encoding);
        EXPECT_EQ(document->lineEnding(), row.lineEnding);
        EXPECT_EQ(document->language().id, QString::fromUtf8(row.language));
        EXPECT_EQ(document->url(), url);
        EXPECT_FALSE(document->isDirty());
        EXPECT_FALSE(document->isReadOnly());
        EXPECT_EQ(document->fileModificationDate(), modified(url));

        // Puts other bytes in the file first, so that finding the original ones afterwards proves
        // that save() wrote them; a save that skipped an unedited document would fail here.
        write(QString::fromUtf8(row.name), "overwritten");
        ASSERT_TRUE(document->save());
        // Compares raw bytes, so the mark, the encoding and the line breaks must all be restored
        // from the normalised text.
        EXPECT_EQ(read(url), row.bytes);
        EXPECT_FALSE(document->hasExternalChanges()) << "our own save is not an outside change";
    }
    EXPECT_TRUE(AppSettings::shared().recentFiles().contains(pathFor("breaks")));

    // Holds one break of each kind, CR, LF and CRLF; all three become a single "\n" in the buffer.
    const QUrl mixed = write("mixed.txt", "a\rb\nc\r\n");
    EXPECT_EQ(open(mixed)->textStorage().string(), "a\nb\nc\n");

    // Calls EditorDocument::open() directly because the helper would record the expected error as
    // a test failure.
    auto missing = EditorDocument::open(QUrl::fromLocalFile(pathFor("absent.txt")), QUuid::createUuid());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, Code::noSuchFile);
}

TEST_F(EditorDocumentFileTest, SavingChoosesTheTargetAndWhatFollowsFromIt)
{
    EditorDocument untitled(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    type(untitled, "text");
    // Without a URL of its own or one passed in, there is nowhere to write: the save fails and the
    // document stays untitled and dirty.
    auto nowhere = untitled.save();
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, Code::noSuchFile);
    EXPECT_TRUE(untitled.isDirty());
    EXPECT_TRUE(untitled.isUntitled());

    // The parent folder does not exist. The failed save must not take over the new URL or its
    // language, or the document would claim a file that was not written; so the language is still
    // "normal", not "cpp".
    auto failed = untitled.save(QUrl::fromLocalFile(pathFor("no folder/x.cpp")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(untitled.isDirty());
    EXPECT_TRUE(untitled.isUntitled());
    EXPECT_EQ(untitled.language().id, "normal");

    const QUrl cpp = QUrl::fromLocalFile(pathFor("main.cpp"));
    // Once the write succeeds, the document takes on the URL, the language of the name, a clean
    // state and the file's date.
    ASSERT_TRUE(untitled.save(cpp));
    EXPECT_EQ(untitled.url(), cpp);
    EXPECT_EQ(untitled.language().id, "cpp");
    EXPECT_FALSE(untitled.isDirty());
    EXPECT_TRUE(untitled.fileModificationDate().has_value());

    // The same file keeps a language picked by hand; another name brings its own.
    untitled.setLanguage(LanguageRegistry::shared().language("python").value());
    ASSERT_TRUE(untitled.save());
    EXPECT_EQ(untitled.language().id, "python");
    ASSERT_TRUE(untitled.save(QUrl::fromLocalFile(pathFor("notes.md"))));
    EXPECT_EQ(untitled.language().id, "markdown");
    EXPECT_EQ(untitled.displayName(), "notes.md");

    // A document with virtual origin has no file until it is saved to one.
    EditorDocument plugin(QUuid::createUuid(), 2, std::nullopt,
                          DocumentOrigin::makeVirtual({"com.example", "key", {}, VirtualSource::Presentation::text}));
    plugin.setCustomName("Report");
    plugin.replaceVirtualText("report\n");
    // Saving to a file turns it into an ordinary editable document. The custom name goes as well,
    // so that displayName() shows the file's name instead of "Report".
    ASSERT_TRUE(plugin.save(QUrl::fromLocalFile(pathFor("report.txt"))));
    EXPECT_FALSE(plugin.origin().isVirtual());
    EXPECT_FALSE(plugin.isReadOnly());
    EXPECT_EQ(plugin.customName(), std::nullopt);
    EXPECT_EQ(plugin.displayName(), "report.txt");
    EXPECT_EQ(read(*plugin.url()), "report\n");
}

TEST_F(EditorDocumentFileTest, ReloadTakesTheFilesTextAndForgetsTheOldUndoSteps)
{
    const QUrl url = write("notes.txt", "one\n");
    auto document = open(url);
    // Both sides now differ from what was opened: the buffer by the typed text, the file by the
    // write below. The reload has to drop the first and take the second.
    type(*document, "typed");
    // An empty step is enough to give the undo manager something to lose.
    document->documentUndoManager().registerUndo([] {});
    // The new content is UTF-16 with CRLF: 2 bytes of mark and five characters of 2 bytes make 12.
    // Encoding and line ending must therefore be worked out afresh, not kept from the first
    // opening.
    write("notes.txt", QByteArray("\xFF\xFE" "n\0e\0w\0\r\0\n\0", 12));

    ASSERT_TRUE(document->reloadFromDisk());
    EXPECT_EQ(document->textStorage().string(), "new\n");
    EXPECT_EQ(document->encoding(), TextEncoding::utf16LE());
    EXPECT_EQ(document->lineEnding(), LineEnding::crlf);
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(document->documentUndoManager().canUndo());
    EXPECT_EQ(document->fileModificationDate(), modified(url));

    // With the file gone the reload fails, and the buffer keeps the text of the last good one.
    QFile::remove(url.toLocalFile());
    EXPECT_EQ(document->reloadFromDisk().error().code, Code::noSuchFile);
    EXPECT_EQ(document->textStorage().string(), "new\n");

    EditorDocument untitled(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    // A document without a file has nothing to reload, which counts as success.
    EXPECT_TRUE(untitled.reloadFromDisk());
}

TEST_F(EditorDocumentFileTest, ReinterpretReadsTheFileAgainInTheChosenEncoding)
{
    // The first two rows share their bytes: utf8BOM takes the mark away, while plain utf8 keeps it
    // as the character U+FEFF. In the last row a lone E9 begins a longer UTF-8 sequence that does
    // not follow, so decoding fails.
    const struct {
        QByteArray bytes;
        TextEncoding as;
        std::optional<QString> text; // none: the bytes do not decode
        LineEnding lineEnding = LineEnding::lf;
    } rows[] = {
        {"\xEF\xBB\xBFhi", TextEncoding::utf8BOM(), "hi"},
        {"\xEF\xBB\xBFhi", TextEncoding::utf8(), QString(QChar(0xFEFF)) + "hi"},
        {"caf\xE9\r\n", TextEncoding::latin1(), "café\n", LineEnding::crlf},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8), TextEncoding::utf16LE(), "a\n", LineEnding::crlf},
        {"caf\xE9", TextEncoding::utf8(), std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.as.id.toStdString());
        const QUrl url = write("file.txt", "plain\n");
        auto document = open(url);
        // The file changes after opening, so the expected text can come only from reading the disk
        // again, not from converting the "plain" already in the buffer.
        write("file.txt", row.bytes);
        auto result = document->reinterpret(row.as);
        if (row.text) {
            ASSERT_TRUE(result) << result.error().message.toStdString();
            EXPECT_EQ(document->textStorage().string(), *row.text);
            EXPECT_EQ(document->encoding(), row.as);
            // The reading also takes note of the file's new state, so the write above no longer
            // counts as an outside change.
            EXPECT_FALSE(document->hasExternalChanges());
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, Code::inapplicableEncoding);
            // A failed decoding leaves the text, the encoding and the line ending as they were;
            // that is why this row expects the default lf of "plain\n".
            EXPECT_EQ(document->textStorage().string(), "plain\n");
            EXPECT_EQ(document->encoding(), TextEncoding::utf8());
        }
        EXPECT_FALSE(document->isDirty());
        EXPECT_EQ(document->lineEnding(), row.lineEnding);
    }
}

TEST_F(EditorDocumentFileTest, ReinterpretRefusesToDropUnsavedChangesUnlessTold)
{
    // These bytes are not valid UTF-8, yet the file opens. Which encoding was picked for it does
    // not matter here and is not checked.
    const QUrl url = write("draft.txt", "caf\xE9");
    auto document = open(url);
    type(*document, " typed");

    // Reading the file again would replace the typed text, so without the second argument the call
    // is refused and nothing changes.
    auto refused = document->reinterpret(TextEncoding::latin1());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains("unsaved changes"));
    EXPECT_TRUE(document->isDirty());
    EXPECT_TRUE(document->textStorage().string().endsWith(" typed"));

    // Passing true accepts the loss: " typed" is gone and the buffer equals the file in the new
    // encoding.
    ASSERT_TRUE(document->reinterpret(TextEncoding::latin1(), true));
    EXPECT_EQ(document->textStorage().string(), "café");
    EXPECT_FALSE(document->isDirty());

    EditorDocument untitled(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    type(untitled, "text");
    // With no file to read, only the encoding changes. The text survives, so unsaved changes are
    // no reason to refuse, and the document stays dirty.
    ASSERT_TRUE(untitled.reinterpret(TextEncoding::windows1252()));
    EXPECT_EQ(untitled.encoding(), TextEncoding::windows1252());
    EXPECT_EQ(untitled.textStorage().string(), "text");
    EXPECT_TRUE(untitled.isDirty());
}

TEST_F(EditorDocumentFileTest, ExternalChangesAreAnyDifferenceOnDisk)
{
    // An hour back, so that a file written during the test has a clearly different date unless the
    // row sets it.
    const QDateTime opened = QDateTime::currentDateTime().addSecs(-3600);
    const struct {
        const char *change;
        std::function<void(const QUrl &url)> apply;
        bool reported;
    } rows[] = {
        {"nothing", [](const QUrl &) {}, false},
        {"later date", [opened](const QUrl &url) { setModified(url, opened.addSecs(10)); }, true},
        {"earlier date, as cp -p leaves", [opened](const QUrl &url) { setModified(url, opened.addSecs(-10)); }, true},
        {"same date, other size",
         [this, opened](const QUrl &url) {
             // Ten bytes instead of six. Writing also moves the date, so it is put back to leave
             // the size as the telling difference.
             write(url.fileName(), "0123456789");
             setModified(url, opened);
         },
         true},
        {"same date and size, another file",
         [this, opened](const QUrl &url) {
             // Date, size and even content match the watched file, so only the identity of the
             // file on disk can give the change away.
             const QUrl other = write("other", "012345");
             setModified(other, opened);
             // std::rename replaces the target on POSIX systems, whereas QFile::rename refuses
             // when the new name exists.
             ASSERT_EQ(std::rename(QFile::encodeName(other.toLocalFile()), QFile::encodeName(url.toLocalFile())), 0);
         },
         true},
        {"gone", [](const QUrl &url) { QFile::remove(url.toLocalFile()); }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.change);
        const QUrl url = write("watched.txt", "012345");
        // Must come before open(), which notes the state of the file that later checks are
        // compared with.
        setModified(url, opened);
        auto document = open(url);
        row.apply(url);
        EXPECT_EQ(document->hasExternalChanges(), row.reported);
        // Takes the present state as the known one. This also holds for the "gone" row, where a
        // missing file becomes the accepted state.
        document->acknowledgeExternalChanges();
        EXPECT_FALSE(document->hasExternalChanges()) << "the same change is reported once";
    }

    EditorDocument untitled(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    // Without a file there is nothing that could have changed.
    EXPECT_FALSE(untitled.hasExternalChanges());
}

TEST_F(EditorDocumentFileTest, AMovedFileKeepsItsTextAndDirtyState)
{
    const QUrl url = write("old.txt", "text");
    auto document = open(url);
    type(*document, "!");
    const QUrl moved = QUrl::fromLocalFile(pathFor("new.py"));
    // The test moves the file itself; fileMoved() is then told where it went.
    ASSERT_TRUE(QFile::rename(url.toLocalFile(), moved.toLocalFile()));

    document->fileMoved(moved);
    EXPECT_EQ(document->url(), moved);
    // The language follows the new name, as it does when saving under another name, while the text
    // and the unsaved "!" are kept.
    EXPECT_EQ(document->language().id, "python");
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(document->textStorage().string(), "text!");
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_FALSE(document->hasExternalChanges());
}

// A save that does not reach the disk must not pass for one: closing the tab would lose the text.
TEST_F(EditorDocumentFileTest, ASaveThatFailsOnAFullDiskLeavesTheDocumentDirty)
{
    // May fail to mount, for instance where the system does not allow it; the test then takes the
    // other route below.
    SmallFileSystem disk(pathFor("disk"), 64 * 1024);
    const bool smallDisk = disk.isMounted();
    // Without a disk to fill, a file-size limit fails the write the same way.
    const QUrl url = write(smallDisk ? "disk/old.txt" : "old.txt", "old text\n");
    auto document = open(url);
    type(*document, "typed, and more than the old text had");
    // An optional lets the limit start after the file has been written and opened, and end right
    // after the save.
    std::optional<FileSizeLimit> limit;
    if (smallDisk)
        ASSERT_TRUE(disk.fill());
    else
        limit.emplace(4);

    const auto saved = document->save();
    // Lifted before the checks, so that nothing written after the save is held to 4 bytes.
    limit.reset();

    ASSERT_FALSE(saved);
    // Only the beginning is compared; the reason after the colon is left open because the two
    // routes may fail differently.
    EXPECT_TRUE(saved.error().message.startsWith(QStringLiteral("The file “old.txt” couldn’t be saved: ")));
    EXPECT_TRUE(document->isDirty());
    // The old content must still be whole: a save that emptied the file before writing would lose
    // both versions.
    EXPECT_EQ(read(url), "old text\n");
    EXPECT_EQ(document->textStorage().string(), "old text\ntyped, and more than the old text had");
}

TEST_F(EditorDocumentFileTest, EditsWhileTheSavedTextIsStillBeingHashedAreJudgedAgainstIt)
{
    // Long enough that the hash of the saved text is still being made when the first edit comes.
    const qsizetype length = 16 * EditorDocument::immediateHashLimit;
    // One byte per character, so length is the size of the file as well as of the text.
    const QUrl url = write(QStringLiteral("large.txt"), QByteArray(length, 'a'));
    auto document = open(url);
    ASSERT_TRUE(document);
    TextStorage &storage = document->textStorage();
    // An edit of the saved length: only the hash can tell whether it is the saved text.
    const auto replaceMiddle = [&](const QString &by) {
        // Swaps one character for one, so the length stays equal to the saved one and cannot
        // settle the question.
        ASSERT_TRUE(storage.replaceCharacters({length / 2, 1}, by));
        document->refreshDirtyState();
        // The answer may be put off while hashing runs, and isDirty() is read only after it has
        // come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDirtyStateDeferred(); }, 30'000));
    };

    replaceMiddle(QStringLiteral("b"));
    EXPECT_TRUE(document->isDirty()) << "the saved text was hashed, not the edited one";
    replaceMiddle(QStringLiteral("a"));
    EXPECT_FALSE(document->isDirty()) << "back at the saved text";

    // Saving hashes the new saved text the same way.
    replaceMiddle(QStringLiteral("c"));
    ASSERT_TRUE(document->save());
    EXPECT_FALSE(document->isDirty());
    // This is the text the file was first opened with, but the save in between made another text
    // the one to compare with.
    replaceMiddle(QStringLiteral("a"));
    EXPECT_TRUE(document->isDirty()) << "the saved text holds a \"c\"";
    replaceMiddle(QStringLiteral("c"));
    EXPECT_FALSE(document->isDirty());
    QByteArray written(length, 'a');
    // The file must differ from the original in this one byte.
    written[length / 2] = 'c';
    EXPECT_EQ(read(url), written);
}

// Saving writes a copy of the text on a worker while typing goes on: the file gets the text as
// it stood at Save, and whatever was typed after that leaves the buffer dirty.
TEST_F(EditorDocumentFileTest, ABackgroundSaveWritesTheTextOfItsStartAndKeepsLaterEditsUnsaved)
{
    // Ranges refer to "new text here\n", which has 14 characters, so 13 is the place just before
    // the break. Typing "x" at 4 and removing it again restores the saved text and ends clean.
    // Putting "old" over "new" keeps the length, so only a comparison of content can show that it
    // is dirty.
    const struct {
        const char *name;
        // Edits made while the file is being written: a range of the text then and what replaces it.
        std::vector<std::pair<TextRange, const char *>> meanwhile;
        bool dirty;
    } rows[] = {
        {"nothing typed", {}, false},
        {"typed at the end", {{{13, 0}, "!"}}, true},
        {"typed at the start", {{{0, 0}, "#"}}, true},
        {"typed and taken back", {{{4, 0}, "x"}, {{4, 1}, ""}}, false},
        {"replaced by the same text", {{{0, 3}, "new"}}, false},
        {"replaced by other text of one length", {{{0, 3}, "old"}}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = write(QStringLiteral("background.txt"), "old\n");
        auto document = open(url);
        ASSERT_TRUE(document);
        TextStorage &storage = document->textStorage();
        ASSERT_TRUE(storage.replaceCharacters({0, 3}, QStringLiteral("new text here")));
        document->refreshDirtyState();
        ASSERT_TRUE(document->isDirty());

        // Two layers: the optional is empty until the callback has run, and the expected inside
        // tells whether the save worked.
        std::optional<std::expected<SavedTextFile, TextFileError>> outcome;
        document->saveInBackground(std::nullopt, [&outcome](const auto &saved) { outcome = saved; });
        EXPECT_TRUE(document->isSaving());
        // The callback does not run inside the call. The edits below are therefore made while the
        // save is still under way, with no event loop turn between.
        EXPECT_FALSE(outcome);
        for (const auto &[range, by] : row.meanwhile) {
            ASSERT_TRUE(storage.replaceCharacters(range, QString::fromLatin1(by)));
            document->refreshDirtyState();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30'000));
        ASSERT_TRUE(*outcome) << outcome->error().message.toStdString();
        EXPECT_FALSE(document->isSaving());
        // The same in all rows, whatever was typed meanwhile.
        EXPECT_EQ(read(url), "new text here\n");
        EXPECT_EQ(document->isDirty(), row.dirty);
        EXPECT_FALSE(document->hasExternalChanges()) << "the file's stamp is the written one";
    }
}

TEST_F(EditorDocumentFileTest, ABackgroundSaveThatFailsTellsWhyAndLeavesTheDocumentDirty)
{
    const QUrl url = write(QStringLiteral("old.txt"), "old text\n");
    auto document = open(url);
    type(*document, "typed, and more than the old text had");
    std::optional<std::expected<SavedTextFile, TextFileError>> outcome;
    {
        // The limit has to outlast the wait, because the writing happens after saveInBackground()
        // has returned. The block ends it before the results are checked.
        FileSizeLimit limit(4);
        document->saveInBackground(std::nullopt, [&outcome](const auto &saved) { outcome = saved; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30'000));
    }
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(outcome->error().message.startsWith(QStringLiteral("The file “old.txt” couldn’t be saved: ")));
    // The error came by way of the callback, yet the outcome is that of a failed direct save: a
    // dirty document and an untouched file.
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(read(url), "old text\n");
}

// Saves reach the file in the order they began, whichever way they were made, and one whose
// document went still writes its text.
TEST_F(EditorDocumentFileTest, SavesReachTheFileInTheOrderTheyBegan)
{
    const QUrl url = write(QStringLiteral("order.txt"), "0");
    auto document = open(url);
    int done = 0;
    type(*document, "1");
    // Starts with the text "01", and is still unfinished when the next save begins.
    document->saveInBackground(std::nullopt, [&done](const auto &) { ++done; });
    type(*document, "2");
    // No event loop turn lies between the two saves, so save() itself must see the earlier one
    // through, callback included, before it writes "012". In the other order the older "01" would
    // end up in the file.
    ASSERT_TRUE(document->save());
    EXPECT_EQ(done, 1) << "the save before the waiting one finished first";
    EXPECT_EQ(read(url), "012");
    EXPECT_FALSE(document->isDirty());

    type(*document, "3");
    bool called = false;
    document->saveInBackground(std::nullopt, [&called](const auto &) { called = true; });
    // Destroys the document while its save is under way. The text was handed over at the start, so
    // "0123" still reaches the file.
    document.reset();
    // Watches the file itself, since no callback is expected to announce the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(url) == "0123"; }, 30'000));
    // Gives a callback that might still be queued its chance to run; without this the check below
    // could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
