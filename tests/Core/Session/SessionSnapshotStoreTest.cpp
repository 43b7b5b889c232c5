/*
 * Drives the snapshot store against real folders and compares what it leaves on disk with the text
 * of an editor document. A backup is a .txt file with the base text and, for a large text, a
 * .journal whose header names that base and whose records chain on from revision to revision;
 * text() reads both together. The tests ask for a backup, call waitForWrites, since requests are
 * queued for a writer, and only then look at the files. Later tests cover retired copies in
 * Superseded, requests that pile up, stores that share a folder, and a disk that refuses writes.
 */
#include "Core/Session/SessionSnapshotStore.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Session/BackupCapture.h"
#include "Core/Session/CRC32.h"
#include "Core/Session/JournalFrame.h"
#include "Core/Session/JournalHeader.h"
#include "Core/Session/JournalRecord.h"
#include "Core/Session/JournalReplay.h"
#include "Core/Session/SessionRecordJson.h"
#include "Core/Session/SnapshotWriterGate.h"
#include "Platform/Json.h"
#include "support/FileSizeLimit.h"
#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/EventWaits.h"
#include "support/WarningCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <random>

#include <unistd.h>

namespace {

// Inserts the text as one ordinary edit, so the edit revision counts it. An empty text makes no
// edit and leaves the document at its starting revision, which a later test counts up from.
std::unique_ptr<EditorDocument> document(const QString &text)
{
    auto made = std::make_unique<EditorDocument>(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    if (!text.isEmpty())
        made->textStorage().replaceCharacters({0, 0}, text).value();
    return made;
}

void replaceText(EditorDocument &document, qsizetype location, qsizetype length, const QString &replacement)
{
    document.textStorage().replaceCharacters({location, length}, replacement).value();
}

// The start of the character at `offset`: an edit never splits a surrogate pair, which has no
// UTF-8 form to back up.
qsizetype characterStart(const EditorDocument &document, qsizetype offset)
{
    // For "a😀" offset 2 is the low half and gives 1. The offset must lie inside the text, since
    // the character there is read.
    return document.textStorage().characterAt(offset).isLowSurrogate() ? offset - 1 : offset;
}

// A file that is missing reads as no bytes, the same as an empty one, so tests that care about the
// difference ask whether the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray framed(const QJsonObject &payload)
{
    return JournalFrame::encode(Json::writeCompact(payload)).value();
}

// The length counts UTF-16 units and the checksum covers the UTF-8 bytes: for "a😀b" that is a
// length of 4 and a checksum over 6 bytes.
QByteArray header(const QString &base, qint64 revision)
{
    return framed(JournalHeader{revision, base.size(), CRC32::checksum(base.toUtf8())}.toJson());
}

// base is the revision the edit applies to and revision the one it leads to. Records chain when
// the base of one equals the revision of the one before.
QByteArray record(qint64 base, qint64 location, qint64 removed, const QString &inserted, qint64 revision)
{
    return framed(JournalRecord{base, BufferEdit{location, removed, inserted, revision}}.toJson());
}

// Gives a test its own backup folder, a clock it can set, and readers that decode the files
// without going through the store, so a test can tell how a text was saved and not only that it
// reads back.
class SessionSnapshotStoreTest : public IsolatedTest {
protected:
    QString folder() const { return pathFor(QStringLiteral("backups")); }
    QString retiredFolder() const { return folder() + QStringLiteral("/Superseded"); }
    QString file(const QUuid &id, const QString &extension, bool retired = false) const
    {
        return (retired ? retiredFolder() : folder()) + QLatin1Char('/') + SessionRecordJson::identifierText(id)
               + QLatin1Char('.') + extension;
    }
    QList<QByteArray> journalPayloads(const QUuid &id) const
    {
        return JournalFrame::decode(readAll(file(id, QStringLiteral("journal"))));
    }
    // The records of a journal, header left out.
    QList<JournalRecord> journalRecords(const QUuid &id) const
    {
        QList<JournalRecord> records;
        const QList<QByteArray> payloads = journalPayloads(id);
        // Frame 0 is the header, so records start at 1. A missing journal has no frames and gives
        // an empty list; a payload that is no record fails in value().
        for (qsizetype i = 1; i < payloads.size(); ++i)
            records.append(JournalRecord::fromJson(Json::parseObject(payloads[i]).value()).value());
        return records;
    }
    std::optional<JournalHeader> journalHeader(const QUuid &id) const
    {
        const QList<QByteArray> payloads = journalPayloads(id);
        if (payloads.isEmpty())
            return std::nullopt;
        return JournalHeader::fromJson(Json::parseObject(payloads.first()).value()).value();
    }

    // The store asks for the time through a function that reads this member, so moving it on ages
    // the retired copies. It comes before store because members are initialised in order and
    // destroyed in reverse.
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    SessionSnapshotStore store{folder(), [this] { return now; }};
};

TEST_F(SessionSnapshotStoreTest, TheDefaultFolderIsUnsavedBuffersInTheApplicationsDataFolder)
{
    const SessionSnapshotStore defaultStore;
    EXPECT_EQ(defaultStore.directory(), home() + QStringLiteral("/.local/share/Halvenor/UnsavedBuffers"));
    EXPECT_EQ(store.directory(), folder());
    EXPECT_FALSE(QFileInfo::exists(folder())); // made by the first full write, not before
}

TEST_F(SessionSnapshotStoreTest, AJournalIsKeptForTextsOfMoreThan65535Bytes)
{
    const QUuid id = QUuid::createUuid();
    const QString nonBMP = QStringLiteral("😀"); // 2 UTF-16 units, 4 UTF-8 bytes
    // The limit counts UTF-8 bytes, not units: 16,384 emoji are 32,768 units but 65,536 bytes and
    // get a journal, while 65,531 letters and one emoji are 65,535 bytes and do not.
    const struct {
        QString text;
        bool hasJournal;
    } rows[] = {
        {QString(65'536, u'a'), true},
        {QString(65'535, u'a'), false}, // and the journal of the longer text before it goes
        {nonBMP.repeated(16'384), true},
        {QString(65'531, u'a') + nonBMP, false},
    };
    qint64 revision = 0;
    // All rows use one identifier, so a short text has to remove the journal that the long one
    // before it left.
    for (const auto &row : rows) {
        store.write(row.text, ++revision, id);
        store.waitForWrites();
        EXPECT_EQ(store.text(id), row.text);
        EXPECT_EQ(readAll(file(id, "txt")), row.text.toUtf8());
        EXPECT_EQ(QFileInfo::exists(file(id, "journal")), row.hasJournal) << row.text.size();
        if (row.hasJournal) {
            EXPECT_EQ(readAll(file(id, "journal")), header(row.text, revision)) << "the header frame alone";
            EXPECT_EQ(journalHeader(id)->baseLength, row.text.size());
        }
    }
}

TEST_F(SessionSnapshotStoreTest, AFullWriteStopsAfterItsTextRatherThanBeforeIt)
{
    // The old backup: a text with one record appended. Its journal then cannot be replaced
    // (a folder stands in its place), so a full write gets no further than its first file.
    const QUuid id = QUuid::createUuid();
    store.write(QString(70'000, u'a'), 1, id);
    store.append({BufferEdit{0, 1, QStringLiteral("b"), 2}}, 1, id);
    store.waitForWrites();
    QFile::remove(file(id, "journal"));
    QDir().mkpath(file(id, "journal"));

    const QString newer = QString(80'000, u'n');
    store.write(newer, 3, id);
    store.waitForWrites();
    EXPECT_EQ(store.text(id), newer) << "the new text is safe even though its journal is not";
}

TEST_F(SessionSnapshotStoreTest, ALargeTextsEditsAreAppendedUntilTheJournalReachesHalfTheText)
{
    // The base text is 100,000 bytes; the journal already holds one record frame of `journal`
    // bytes at revision 7, and the document has gone on to revision 9.
    for (const qint64 journal : {49'999, 50'000}) {
        // Nine single edits on an empty document bring it to revision 9. Its text has nothing to
        // do with the files written below; only the revisions have to fit.
        const auto doc = document(QString());
        for (int i = 0; i < 9; ++i)
            replaceText(*doc, 0, 0, QStringLiteral("x"));
        const QUuid id = doc->id();
        // The letter z takes one byte in JSON, so padding by the difference makes the record frame
        // exactly as long as the loop value.
        const qint64 frameWithoutText = record(6, 0, 0, QString(), 7).size();
        store.write(QString(100'000, u'a'), 6, id);
        store.append({BufferEdit{0, 0, QString(journal - frameWithoutText, u'z'), 7}}, 6, id);
        store.waitForWrites();
        // The file is longer than the loop value by the header. As 49,999 still allows an append,
        // the header does not count towards the half.
        ASSERT_EQ(QFileInfo(file(id, "journal")).size(), header(QString(100'000, u'a'), 6).size() + journal);

        store.backUp(*doc);
        store.waitForWrites();
        if (journal < 50'000) {
            const QList<JournalRecord> records = journalRecords(id);
            ASSERT_EQ(records.size(), 3);
            EXPECT_EQ(records[1].base, 7);
            EXPECT_EQ(records[2].base, 8);
            EXPECT_EQ(records[2].edit.revision, 9);
        } else {
            EXPECT_EQ(journalPayloads(id).size(), 0) << "a text of 9 bytes keeps no journal";
            EXPECT_EQ(store.text(id), doc->textStorage().string());
        }
    }
}

TEST_F(SessionSnapshotStoreTest, WhatABackupWritesFollowsTheDocument)
{
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    // Compares the text as well, so it serves only where the backup is expected to succeed; the
    // steps that expect a stale or missing file call the store directly.
    const auto backUp = [&] {
        store.backUp(*doc);
        store.waitForWrites();
        EXPECT_EQ(store.text(id), doc->textStorage().string());
    };

    backUp(); // the first backup of a launch is a full write
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision());
    EXPECT_TRUE(journalRecords(id).isEmpty());

    replaceText(*doc, 5, 1, QStringLiteral("b"));
    backUp();
    EXPECT_EQ(journalRecords(id).size(), 1);

    // Nothing new: not written again, even when its file has gone meanwhile.
    QFile::remove(file(id, "txt"));
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(file(id, "txt")));

    // An edit beyond the document's journal restarts it; the backup can only write in full.
    replaceText(*doc, 0, 0, QString(70'000, u'c'));
    backUp();
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision());
    EXPECT_TRUE(journalRecords(id).isEmpty());

    // A journal that has gone makes the append fail, and the next backup write in full.
    QFile::remove(file(id, "journal"));
    replaceText(*doc, 0, 1, QString());
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(file(id, "journal"))) << "an append never creates a journal";
    replaceText(*doc, 0, 1, QString());
    backUp();
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision());

    // A text that shrinks below the threshold keeps appending until its next full write, which
    // the first backup of every launch is, and loses its journal there.
    replaceText(*doc, 0, doc->textStorage().length() - 10, QString());
    backUp();
    EXPECT_EQ(journalRecords(id).size(), 1);
    // A second store over the same folder stands for a new launch: it has no memory of earlier
    // writes. The ten characters left are under the limit and keep no journal.
    SessionSnapshotStore nextLaunch(folder());
    nextLaunch.backUp(*doc);
    nextLaunch.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(file(id, "journal")));
    EXPECT_EQ(store.text(id), doc->textStorage().string());
}

TEST_F(SessionSnapshotStoreTest, RandomEditsReplayToTheDocumentsText)
{
    std::mt19937 random(20'240'301);
    const QString pieces[] = {"a", "é", "😀", "\n", "tab\t", "中文", "", "𝄞x"};
    // 40,000 dots and 8,000 emoji make 72,000 bytes, enough for a journal, with many surrogate
    // pairs for the edits to hit.
    const auto doc = document(QString(40'000, u'.') + QStringLiteral("😀").repeated(8'000));
    const QUuid id = doc->id();
    int appends = 0, fullWrites = 0;
    for (int step = 0; step < 300; ++step) {
        for (int i = std::uniform_int_distribution(1, 3)(random); i > 0; --i) {
            const QString &text = doc->textStorage().string();
            qsizetype location = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
            qsizetype end = std::min(text.size(), location + std::uniform_int_distribution<qsizetype>(0, 5)(random));
            // Whole characters only: a lone surrogate has no UTF-8 form to back up.
            if (location < text.size() && text[location].isLowSurrogate())
                --location;
            if (end < text.size() && text[end].isLowSurrogate())
                ++end;
            QString inserted = pieces[random() % std::size(pieces)];
            // About one insertion in fifty is long. It makes the journal reach half the text
            // sooner, so full writes come between the appends.
            if (random() % 50 == 0)
                inserted = QString(std::uniform_int_distribution(100, 2'000)(random), u'w');
            replaceText(*doc, location, end - location, inserted);
        }
        // A journal that grew counts as an append, anything else as a full write, since a full
        // write cuts it back to the header. The bounds at the end make sure both ways were taken.
        const qint64 before = QFileInfo(file(id, "journal")).size();
        store.backUp(*doc);
        store.waitForWrites();
        ASSERT_EQ(store.text(id), doc->textStorage().string()) << step;
        const qint64 after = QFileInfo(file(id, "journal")).size();
        ++(after > before ? appends : fullWrites);
    }
    EXPECT_GT(appends, 100);
    EXPECT_GT(fullWrites, 1);
}

// A long text is written in full by a worker while edits go on. Whatever the edits touch,
// the backup is the text as it stood when the write ended, and the passes after it append
// what came later.
TEST_F(SessionSnapshotStoreTest, ALongTextsFullWriteFollowsTheEditsMadeWhileItRuns)
{
    const QString line = QStringLiteral("line é 😀 中文 %1\n");
    const qsizetype slice = BackupCapture::sliceUnits;
    struct Case {
        const char *name;
        std::function<void(EditorDocument &)> edit;
    };
    const Case cases[] = {
        {"at the start", [](EditorDocument &doc) { replaceText(doc, 0, 1, QStringLiteral("ab")); }},
        {"in the middle",
         [](EditorDocument &doc) { replaceText(doc, characterStart(doc, doc.textStorage().length() / 2), 0, QStringLiteral("😀")); }},
        {"at the end", [](EditorDocument &doc) { replaceText(doc, doc.textStorage().length() - 1, 1, QString()); }},
        {"at every slice's edge",
         [slice](EditorDocument &doc) {
             // The length is read again on each turn, because an insertion makes the text longer.
             // Staying below it also keeps characterStart inside the text.
             for (qsizetype at = slice; at < doc.textStorage().length(); at += slice)
                 replaceText(doc, characterStart(doc, at), 0, QStringLiteral("é"));
         }},
        {"everywhere at once",
         [](EditorDocument &doc) { replaceText(doc, 0, doc.textStorage().length(), QString(300'000, u'q')); }},
    };
    for (const Case &test : cases) {
        QString text;
        // At least four times the threshold, so that the store hands this text to a worker and the
        // edits can fall into the running write.
        for (int number = 0; text.size() < 4 * SessionSnapshotStore::backgroundFullWriteUnits; ++number)
            text += line.arg(number);
        const auto doc = document(text);
        const QUuid id = doc->id();
        store.backUp(*doc);
        // Events are processed between edits so that work waiting in the event loop gets its turn
        // while the text keeps changing.
        for (int round = 0; round < 4; ++round) {
            test.edit(*doc);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                store.backUp(*doc);
                store.waitForWrites();
                return store.text(id) == doc->textStorage().string();
            },
            EventWaits::deadlineMs))
            << test.name;
        EXPECT_TRUE(journalHeader(id).has_value()) << test.name;
    }
}

// Edits can keep sending a worker back; the next pass then writes the rest itself.
TEST_F(SessionSnapshotStoreTest, APassFinishesALongTextsFullWriteThatIsStillUnderWay)
{
    // The line is 8 units long, so the text is eight times the background threshold.
    const auto doc = document(QStringLiteral("😀 line\n").repeated(SessionSnapshotStore::backgroundFullWriteUnits));
    const QUuid id = doc->id();
    store.backUp(*doc);
    replaceText(*doc, 0, 0, QStringLiteral("typed "));
    store.backUp(*doc);
    // Asked before waitForWrites, so it shows that the second backUp call itself ended the
    // capture.
    EXPECT_FALSE(store.isCapturing());
    store.waitForWrites();
    EXPECT_EQ(store.text(id), doc->textStorage().string());
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision());
}

TEST_F(SessionSnapshotStoreTest, ALongTextsFullWriteStopsWhenItsDocumentOrBackupGoes)
{
    // Four ways to lose the backup while its write is under way: the document is destroyed, or the
    // store is told to remove it, to keep nothing, or to discard everything.
    const std::function<void(std::unique_ptr<EditorDocument> &, const QUuid &)> endings[] = {
        [](std::unique_ptr<EditorDocument> &doc, const QUuid &) { doc.reset(); },
        [this](std::unique_ptr<EditorDocument> &, const QUuid &id) { store.remove(id); },
        [this](std::unique_ptr<EditorDocument> &, const QUuid &id) { store.prune({}); (void)id; },
        [this](std::unique_ptr<EditorDocument> &, const QUuid &) { store.discardAll(); },
    };
    for (const auto &end : endings) {
        auto doc = document(QString(4 * SessionSnapshotStore::backgroundFullWriteUnits, u'x'));
        const QUuid id = doc->id();
        store.backUp(*doc);
        end(doc, id);
        // A capture that had survived could go on from posted events, so they run before the
        // folder is checked.
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        store.waitForWrites();
        EXPECT_FALSE(QFileInfo::exists(file(id, "txt")));
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(SessionSnapshotStoreTest, ReplayStopsAtTheFirstDamagedOrOutOfChainRecord)
{
    const QString base = QStringLiteral("hello world");
    const QByteArray h = header(base, 5);
    // The three records turn the base into HELLO world at revision 6, HELLO world! at 7 and HELLO
    // there! at 8; an expected text below shows where replay stopped.
    const QByteArray r1 = record(5, 0, 5, "HELLO", 6);
    const QByteArray r2 = record(6, 11, 0, "!", 7); // at the very end of the text
    const QByteArray r3 = record(7, 6, 5, "there", 8);
    // Hits the checksum, which is the last four bytes of a frame, and leaves the payload as it
    // was.
    QByteArray r2BadChecksum = r2;
    r2BadChecksum[r2BadChecksum.size() - 2] = char(r2BadChecksum[r2BadChecksum.size() - 2] ^ 0x40);
    const QString wide = QStringLiteral("a😀b");
    // Adding 1 to this overflows 64 bits, so a range check has to work without the plain sum of
    // location and length.
    constexpr qint64 huge = std::numeric_limits<qint64>::max();

    // A record applies only when its base equals the revision reached: r3 expects 7, so after r1
    // it stops the replay at 6, and the r2 behind it is not tried. A repeated r1 expects 5 and
    // stops it too. A range must end within the text, and 10 + 2 passes the 11 units. A header
    // that does not match the base in length and checksum switches the whole journal off.
    const struct {
        const char *what;
        QString base;
        QByteArray journal;
        QString expected;
    } rows[] = {
        {"every record", base, h + r1 + r2 + r3, "HELLO there!"},
        {"the last frame cut off", base, h + r1 + r2 + r3.first(r3.size() - 1), "HELLO world!"},
        {"the last frame's checksum wrong", base, h + r1 + r2 + r2BadChecksum, "HELLO world!"},
        {"a corrupt frame in the middle", base, h + r1 + r2BadChecksum + r3, "HELLO world"},
        {"frames out of order", base, h + r1 + r3 + r2, "HELLO world"},
        {"a record repeated", base, h + r1 + r1 + r2, "HELLO world"},
        {"a record that is not one", base, h + r1 + framed(QJsonObject{{"base", 6}}) + r2, "HELLO world"},
        {"a range past the end", base, h + record(5, 10, 2, "", 6), base},
        {"a negative location", base, h + record(5, -1, 0, "x", 6), base},
        {"a negative length", base, h + record(5, 0, -1, "x", 6), base},
        {"lengths that would wrap when added", base, h + record(5, 1, huge, "", 6), base},
        {"a location far past the end", base, h + record(5, huge, 0, "x", 6), base},
        {"the header of a longer text", base, header(base + "!", 5) + r1, base},
        {"the header of another text of that length", base, header("HELLO WORLD", 5) + r1, base},
        {"a header that is not one", base, framed(QJsonObject{{"baseRevision", 5}}) + r1, base},
        {"the header alone", base, h, base},
        {"no frames", base, QByteArray(), base},
        {"not a journal", base, "just some text", base},
        {"units outside the basic plane", wide, header(wide, 0) + record(0, 1, 2, "😎", 1), "a😎b"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(JournalReplay::replaying(row.journal, row.base), row.expected) << row.what;
}

TEST_F(SessionSnapshotStoreTest, ATextThatCannotBeReadFallsBackToItsRetiredCopy)
{
    const QUuid id = QUuid::createUuid();
    store.write(QStringLiteral("retired"), 1, id);
    store.prune({});
    store.waitForWrites();
    ASSERT_TRUE(QFileInfo::exists(file(id, "txt", true)));

    // Invalid UTF-8 counts as unreadable and is not patched with replacement characters. The cases
    // are a two-byte start followed by a plain character, U+D800 encoded, a slash in two bytes,
    // and three of the four bytes of an emoji. A byte-order mark is kept as a character, and a
    // file of no bytes is a valid empty text that hides the retired copy.
    const struct {
        const char *what;
        std::optional<QByteArray> content; // none: no file
        std::optional<QString> expected;
    } rows[] = {
        {"no file", std::nullopt, "retired"},
        {"a byte that starts nothing", QByteArray("ok \xC3\x28"), "retired"},
        {"an encoded surrogate", QByteArray("\xED\xA0\x80"), "retired"},
        {"an overlong form", QByteArray("\xC0\xAF"), "retired"},
        {"cut inside a character", QByteArray("\xF0\x9F\x98"), "retired"},
        {"valid", QByteArray("current"), "current"},
        {"a leading byte-order mark is text", QByteArray("\xEF\xBB\xBFx"), QStringLiteral("\uFEFFx")},
        {"empty", QByteArray(), ""},
    };
    QDir().mkpath(folder());
    for (const auto &row : rows) {
        QFile::remove(file(id, "txt"));
        if (row.content)
            writeAll(file(id, "txt"), *row.content);
        EXPECT_EQ(store.text(id), row.expected) << row.what;
    }
    QFile::remove(file(id, "txt"));
    QFile::remove(file(id, "txt", true));
    EXPECT_EQ(store.text(id), std::nullopt);
}

TEST_F(SessionSnapshotStoreTest, ATextChangedAfterItsJournalIsReadAlone)
{
    const auto doc = document(QString(70'000, u'a'));
    store.backUp(*doc);
    replaceText(*doc, 0, 1, QStringLiteral("b"));
    store.backUp(*doc);
    store.waitForWrites();
    ASSERT_EQ(journalRecords(doc->id()).size(), 1);
    // The first changed text is told apart by its length. This one has the same 70,000 bytes as
    // the base, so only the checksum shows that the journal belongs to another text.
    const QByteArray sameLength = QByteArray(69'999, 'a') + 'c';
    for (const QByteArray &changed : {QByteArray(70'001, 'a'), sameLength}) {
        writeAll(file(doc->id(), "txt"), changed);
        EXPECT_EQ(store.text(doc->id()), QString::fromUtf8(changed));
    }
}

TEST_F(SessionSnapshotStoreTest, PruneRetiresWhatIsNotKeptAndReapsItFourteenDaysLater)
{
    const QUuid kept = QUuid::createUuid(), small = QUuid::createUuid(), large = QUuid::createUuid();
    store.write(QStringLiteral("kept"), 1, kept);
    store.write(QStringLiteral("small"), 1, small);
    store.write(QString(70'000, u'L'), 1, large);
    // Gives the large text a record, so that reading it later needs the retired journal as well as
    // the retired text.
    store.append({BufferEdit{0, 1, QStringLiteral("l"), 2}}, 1, large);
    store.waitForWrites();
    writeAll(folder() + "/notes.md", "not a backup");
    writeAll(folder() + "/.txt", "no extension, only a leading dot");

    const QDateTime retiredAt = now;
    store.prune({kept});
    store.waitForWrites();
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              QStringList({".txt", SessionRecordJson::identifierText(kept) + ".txt", "Superseded", "notes.md"}));
    // Retiring sets the file's date to the store's clock, and that date is what the fourteen days
    // count from.
    for (const auto &[id, extension] : {std::pair{small, "txt"}, {large, "txt"}, {large, "journal"}})
        EXPECT_EQ(QFileInfo(file(id, extension, true)).lastModified(), retiredAt) << extension;
    EXPECT_EQ(store.text(small), "small");
    EXPECT_EQ(store.text(large), "l" + QString(69'999, u'L')) << "the retired journal is replayed too";

    // A file whose date cannot be read, and one of another kind, are never reaped.
    ASSERT_TRUE(QFile::link(pathFor("nowhere"), retiredFolder() + "/dangling.txt"));
    writeAll(retiredFolder() + "/other.dat", "");
    QFile(retiredFolder() + "/other.dat").setFileTime(retiredAt.addYears(-1), QFileDevice::FileModificationTime);

    // One second short of the limit keeps the copies; reaching it exactly removes them.
    now = retiredAt.addSecs(SessionSnapshotStore::retirementSeconds - 1);
    store.prune({kept});
    store.waitForWrites();
    EXPECT_TRUE(QFileInfo::exists(file(small, "txt", true)));
    EXPECT_TRUE(QFileInfo::exists(file(large, "journal", true)));

    now = retiredAt.addSecs(SessionSnapshotStore::retirementSeconds);
    store.prune({kept});
    store.waitForWrites();
    EXPECT_EQ(QDir(retiredFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              QStringList({"dangling.txt", "other.dat"}));
    EXPECT_EQ(store.text(kept), "kept");
    EXPECT_EQ(store.text(small), std::nullopt);
}

TEST_F(SessionSnapshotStoreTest, PruningAndDiscardingRemoveTheTemporariesOfKilledWrites)
{
    // A process killed inside an atomic write leaves ".<name>.<random>" beside the backup.
    const QUuid kept = QUuid::createUuid(), gone = QUuid::createUuid();
    store.write(QStringLiteral("kept"), 1, kept);
    store.waitForWrites();
    const QString keptName = SessionRecordJson::identifierText(kept), goneName = SessionRecordJson::identifierText(gone);
    // The first belongs to a buffer that is kept and must go all the same: it is half a write, not
    // a backup.
    const QStringList leftovers = {"." + keptName + ".txt.3k9x2a", "." + goneName + ".journal.z1"};
    // Near misses that must stay: no identifier, an identifier that cannot be read, or nothing
    // after the last dot.
    const QStringList others = {".txt", ".notes.md.3k9x2a", "." + keptName + ".txt.", ".not-an-id.txt.3k9x2a"};
    for (const QString &name : leftovers + others)
        writeAll(folder() + "/" + name, "half");

    store.prune({kept});
    store.waitForWrites();
    QStringList expected = others + QStringList{keptName + ".txt"};
    expected.sort();
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(store.text(kept), "kept");

    QDir().mkpath(retiredFolder());
    writeAll(retiredFolder() + "/" + leftovers.first(), "half");
    store.discardAll();
    store.waitForWrites();
    EXPECT_EQ(QDir(retiredFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(SessionSnapshotStoreTest, RetiringAgainReplacesTheOlderRetiredCopy)
{
    const QUuid id = QUuid::createUuid();
    store.write(QStringLiteral("older"), 1, id);
    store.prune({});
    store.waitForWrites();
    // Thirteen days twice is 26 since the first retirement but 13 since the second, so the copy
    // survives only if its date was renewed with its content.
    now = now.addDays(13);
    store.write(QStringLiteral("newer"), 2, id);
    store.prune({});
    now = now.addDays(13);
    store.prune({});
    store.waitForWrites();
    EXPECT_EQ(readAll(file(id, "txt", true)), "newer");
    EXPECT_EQ(store.text(id), "newer");
}

TEST_F(SessionSnapshotStoreTest, RemoveAndDiscardAllTakeOnlyBackups)
{
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid(), third = QUuid::createUuid();
    store.write(QStringLiteral("retired"), 1, third);
    // Retires the third buffer alone: the other two are on the keep list although they have no
    // backup yet.
    store.prune({first, second});
    store.write(QString(70'000, u'a'), 1, first);
    store.write(QStringLiteral("second"), 1, second);
    store.waitForWrites();
    writeAll(folder() + "/keep.json", "{}");
    writeAll(retiredFolder() + "/keep.log", "");

    store.remove(first);
    store.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(file(first, "txt")));
    EXPECT_FALSE(QFileInfo::exists(file(first, "journal")));
    EXPECT_EQ(store.text(second), "second");
    EXPECT_EQ(store.text(third), "retired") << "retired copies wait to be reaped";

    // Unlike remove, this also takes the retired copies, but leaves the folders and the files that
    // are not backups.
    store.discardAll();
    store.waitForWrites();
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Superseded", "keep.json"}));
    EXPECT_EQ(QDir(retiredFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"keep.log"}));

    // The table went with the files: the next backup of a buffer writes it in full.
    const auto doc = document(QString(70'000, u'b'));
    store.backUp(*doc);
    store.waitForWrites();
    store.discardAll();
    // Had the store still counted on its old journal, this backup would try to append to a file
    // that has gone and leave no text to read.
    replaceText(*doc, 0, 1, QString());
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_EQ(store.text(doc->id()), doc->textStorage().string());
}

TEST_F(SessionSnapshotStoreTest, BackupsQueuedBehindEachOtherKeepTheChainUnbroken)
{
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    store.backUp(*doc);
    store.waitForWrites();

    {
        // Holds the writer until the block ends, so the backups inside pile up behind each other.
        // waitForWrites comes after the block, when the writer can move again.
        SnapshotWriterGate gate(pathFor(QStringLiteral("gate")));
        // None of these edits is on disk yet when the next backup is asked for, so the store has
        // to start from the revision it has queued, not from the one last written.
        for (const char *typed : {"1", "22", "333"}) {
            replaceText(*doc, 0, 0, QString::fromLatin1(typed));
            store.backUp(*doc);
            store.backUp(*doc); // the same revision again, still waiting: nothing more
        }
    }
    store.waitForWrites();
    EXPECT_EQ(store.text(id), doc->textStorage().string());
    const QList<JournalRecord> records = journalRecords(id);
    ASSERT_EQ(records.size(), 3) << "one record per edit, none repeated";
    for (qsizetype i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i].base, records[i - 1].edit.revision);

    // The table claims what the journal holds, so the next append continues it.
    replaceText(*doc, 0, 0, QStringLiteral("4"));
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_EQ(store.text(id), doc->textStorage().string());
    EXPECT_EQ(journalRecords(id).size(), 4);
}

TEST_F(SessionSnapshotStoreTest, ABackupQueuedBehindOneThatFailsWritesInFull)
{
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    store.backUp(*doc);
    store.waitForWrites();
    {
        SnapshotWriterGate gate(pathFor(QStringLiteral("gate")));
        replaceText(*doc, 0, 0, QStringLiteral("1"));
        store.backUp(*doc);
        QFile::remove(file(id, "journal")); // the waiting append will find no journal
        replaceText(*doc, 0, 0, QStringLiteral("2"));
        // Asked for while the earlier append is still waiting and may yet work. The failure has to
        // be noticed when this one's turn comes, and the header's revision below shows that it
        // then wrote the whole text.
        store.backUp(*doc);
    }
    store.waitForWrites();
    EXPECT_EQ(store.text(id), doc->textStorage().string());
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision());
}

TEST_F(SessionSnapshotStoreTest, StoresOverOneFolderShareOneWriterAndForgetRetiredBackups)
{
    // Two stores on one folder stand for two windows. They share the queue and the knowledge of
    // what is backed up, as the two halves of the test show.
    SessionSnapshotStore otherWindow(folder());
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    {
        // A prune asked for before another window's backup never overtakes it.
        SnapshotWriterGate gate(pathFor(QStringLiteral("gate")));
        store.prune({});
        otherWindow.backUp(*doc);
    }
    otherWindow.waitForWrites();
    // text() would also read a retired copy, so the test looks for the files themselves.
    EXPECT_TRUE(QFileInfo::exists(file(id, "txt")));
    EXPECT_TRUE(QFileInfo::exists(file(id, "journal")));

    // A prune after it retires it, and the window that wrote it knows: its next backup is
    // written in full rather than appended to a journal that has gone.
    store.prune({});
    replaceText(*doc, 0, 0, QStringLiteral("b"));
    otherWindow.backUp(*doc);
    otherWindow.waitForWrites();
    EXPECT_TRUE(QFileInfo::exists(file(id, "txt")));
    EXPECT_EQ(store.text(id), doc->textStorage().string());
}

// --- Writes the disk refuses --------------------------------------------------------------------

TEST_F(SessionSnapshotStoreTest, AFullWriteTheDiskRefusesKeepsTheOldBackup)
{
    const auto doc = document(QStringLiteral("the first text"));
    const QUuid id = doc->id();
    store.backUp(*doc);
    store.waitForWrites();
    replaceText(*doc, 0, 3, QStringLiteral("a longer second"));

    WarningCounter warnings;
    {
        // A limit of four bytes keeps the new text from being written whole; it ends with the
        // block, so the retry below has room.
        const FileSizeLimit limit(4);
        store.backUp(*doc);
        store.waitForWrites();
    }

    EXPECT_EQ(store.text(id), QStringLiteral("the first text"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList({file(id, "txt").section('/', -1)}))
        << "no temporary left";
    EXPECT_EQ(warnings.count(), 1);
    // The same revision again. It is written because the failed attempt was not noted as done;
    // after a success this call would do nothing.
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_EQ(store.text(id), doc->textStorage().string());
}

TEST_F(SessionSnapshotStoreTest, AnAppendTheDiskRefusesIsTakenBackAndTheNextBackupIsFull)
{
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    store.backUp(*doc);
    replaceText(*doc, 0, 0, QStringLiteral("1"));
    store.backUp(*doc);
    store.waitForWrites();
    const QString backedUp = doc->textStorage().string();
    // Kept byte for byte, so the check below shows that the part of the record that did fit was
    // cut off again.
    const QByteArray journal = readAll(file(id, "journal"));
    ASSERT_EQ(journalRecords(id).size(), 1);

    replaceText(*doc, 0, 0, QStringLiteral("2"));
    {
        // Room for part of the next record, not all of it.
        const FileSizeLimit limit(journal.size() + 10);
        store.backUp(*doc);
        store.waitForWrites();
    }

    EXPECT_EQ(readAll(file(id, "journal")), journal);
    EXPECT_EQ(store.text(id), backedUp);
    // The document has not changed since the refused append, yet the store writes, and in full,
    // since it no longer relies on that journal.
    store.backUp(*doc);
    store.waitForWrites();
    EXPECT_EQ(journalHeader(id)->baseRevision, doc->editRevision()) << "a full write";
    EXPECT_EQ(store.text(id), doc->textStorage().string());
}

TEST_F(SessionSnapshotStoreTest, AJournalHeaderTheDiskRefusesLeavesNoJournalForLaterRecords)
{
    SmallFileSystem disk(pathFor(QStringLiteral("disk")), 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString backups = disk.path() + QStringLiteral("/backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    SessionSnapshotStore onDisk(backups);
    const auto doc = document(QString(70'000, u'a'));
    const QUuid id = doc->id();
    const QString journal = backups + QLatin1Char('/') + SessionRecordJson::identifierText(id) + QStringLiteral(".journal");
    // Room for the text, none for the header after it.
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    // Rounds the text's size up to whole pages: with pages of 4,096 bytes, 70,000 becomes 18 pages
    // or 73,728 bytes.
    ASSERT_TRUE(disk.fill((70'000 + page - 1) / page * page));

    onDisk.backUp(*doc);
    onDisk.waitForWrites();

    EXPECT_EQ(onDisk.text(id), doc->textStorage().string());
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";

    disk.free();
    // With space again, an append would need the journal that was not made, so the text only reads
    // back right if this is a full write.
    replaceText(*doc, 0, 0, QStringLiteral("1"));
    onDisk.backUp(*doc);
    onDisk.waitForWrites();
    EXPECT_EQ(onDisk.text(id), doc->textStorage().string());
}

TEST_F(SessionSnapshotStoreTest, NothingIsBackedUpWhenTheDefaultFolderHasNoPrivatePlace)
{
    // The data folder cannot be made below a plain file, and another user has put a link where
    // the stand-in in the temporary folder would go.
    writeAll(pathFor(QStringLiteral("not-a-folder")), "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(pathFor(QStringLiteral("not-a-folder/data"))));
    const QString elsewhere = pathFor(QStringLiteral("someone-elses"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, QDir::tempPath() + QStringLiteral("/Halvenor-") + QString::number(::getuid())));
    const auto doc = document(QStringLiteral("private text"));

    WarningCounter warnings;
    // Made only now, when the variable and the link are in place, and after the counter, so a
    // warning from its constructor is counted.
    SessionSnapshotStore defaultStore;
    defaultStore.backUp(*doc);
    replaceText(*doc, 0, 0, QStringLiteral("more "));
    defaultStore.backUp(*doc);
    defaultStore.prune({});
    defaultStore.waitForWrites();

    // The empty path marks a store without a folder. Calls to it are still allowed: they write
    // nothing, read nothing, and share a single warning.
    EXPECT_EQ(defaultStore.directory(), QString());
    EXPECT_EQ(defaultStore.text(doc->id()), std::nullopt);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(warnings.count(), 1);
}

} // namespace
