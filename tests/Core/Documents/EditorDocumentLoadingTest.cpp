/*
 * Loads documents in the background and compares the outcome with a direct open of the same file.
 * The tests start a load with openInBackground, attach their listeners, and then let the event
 * loop turn until isLoading is false. That order matters: the checks on a load in progress rely on
 * no events having been processed yet. Covered are a load that succeeds, one that fails, work
 * queued with whenLoaded, and a document destroyed in mid-load.
 */
#include "Core/Documents/EditorDocument.h"

#include "Core/Settings/AppSettings.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class EditorDocumentLoadingTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
    }

    QUrl write(const QString &name, const QByteArray &bytes)
    {
        return QUrl::fromLocalFile(writeTestFile(pathFor(name), bytes));
    }

    static bool waitUntilLoaded(const EditorDocument &document)
    {
        // qWaitFor keeps processing events while it waits, so a result handed to this thread
        // through the event loop can arrive. After 60 seconds it gives false, which the callers
        // turn into a fatal assertion.
        return QTest::qWaitFor([&document] { return !document.isLoading(); }, 60'000);
    }
};

TEST_F(EditorDocumentLoadingTest, ATextReadInTheBackgroundArrivesAsOpenWouldHaveReadIt)
{
    const struct {
        const char *name;
        // The UTF-16 sample states its length, 8, because a plain literal would end at the first
        // zero byte: two bytes of byte order mark, then three code units. The literal is split so
        // that the letter a is not read as part of the hex escape.
        QByteArray bytes;
    } files[] = {
        {"notes.txt", "one\r\ntwo\r\n"},
        {"wide.txt", QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8)},
        {"script", "#!/usr/bin/env python3\nprint('hi')\n"},
        {"main.c", QByteArray("int x;\n").repeated(200'000)},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QUrl url = write(QString::fromUtf8(file.name), file.bytes);
        const std::unique_ptr<EditorDocument> loading = EditorDocument::openInBackground(url, QUuid::createUuid());
        QSignalSpy ended(loading.get(), &EditorDocument::loadingChanged);
        qsizetype failures = 0;
        QObject::connect(loading.get(), &EditorDocument::loadFailed, [&failures] { ++failures; });
        EXPECT_TRUE(loading->isLoading());
        EXPECT_FALSE(loading->isEditable()) << "nothing typed can go into a text that is on its way";
        EXPECT_EQ(loading->textStorage().length(), 0);
        EXPECT_EQ(loading->displayName(), QString::fromUtf8(file.name));
        EXPECT_FALSE(loading->save().has_value()) << "an empty buffer never goes over the file being read";
        EXPECT_EQ(QFile(url.toLocalFile()).size(), file.bytes.size());

        ASSERT_TRUE(waitUntilLoaded(*loading));
        const auto opened = EditorDocument::open(url, QUuid::createUuid());
        ASSERT_TRUE(opened.has_value());
        const EditorDocument &expected = **opened;
        EXPECT_EQ(loading->textStorage().string(), expected.textStorage().string());
        EXPECT_EQ(loading->encoding(), expected.encoding());
        EXPECT_EQ(loading->lineEnding(), expected.lineEnding());
        EXPECT_EQ(loading->language().id, expected.language().id);
        EXPECT_FALSE(loading->isDirty());
        EXPECT_TRUE(loading->isEditable());
        EXPECT_FALSE(loading->hasExternalChanges());
        // One signal in all: a listener connected after the start hears only the end of the load,
        // not its beginning.
        EXPECT_EQ(ended.size(), 1);
        EXPECT_EQ(failures, 0);

        // Measured against the file as it was read.
        write(QString::fromUtf8(file.name), file.bytes + "more");
        // The rewrite adds four bytes, so the file differs in size as well as in content from the
        // one loaded.
        EXPECT_TRUE(loading->hasExternalChanges());
    }
}

TEST_F(EditorDocumentLoadingTest, AFileThatCannotBeReadFailsTheLoadWithItsReason)
{
    QDir(root()).mkdir(QStringLiteral("folder"));
    // One path does not exist and the other exists but is a directory, so both ways of failing go
    // through the same checks.
    for (const QString &path : {pathFor(QStringLiteral("absent.txt")), pathFor(QStringLiteral("folder"))}) {
        SCOPED_TRACE(path.toStdString());
        const QUrl url = QUrl::fromLocalFile(path);
        const std::unique_ptr<EditorDocument> loading = EditorDocument::openInBackground(url, QUuid::createUuid());
        QList<TextFileError> failures;
        QObject::connect(loading.get(), &EditorDocument::loadFailed,
                         [&failures](const TextFileError &error) { failures << error; });
        bool ranWork = false;
        loading->whenLoaded([&ranWork] { ranWork = true; });
        ASSERT_TRUE(waitUntilLoaded(*loading));
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.first(), EditorDocument::open(url, QUuid::createUuid()).error())
            << "the reason opening it at once gives";
        EXPECT_FALSE(ranWork) << "work waiting for the text never runs without it";
        EXPECT_EQ(loading->textStorage().length(), 0);
    }
}

TEST_F(EditorDocumentLoadingTest, WorkWaitingForTheTextRunsOnceItIsIn)
{
    const QUrl url = write(QStringLiteral("log.txt"), QByteArray("entry\n").repeated(100'000));
    const std::unique_ptr<EditorDocument> loading = EditorDocument::openInBackground(url, QUuid::createUuid());
    QList<qsizetype> seen;
    loading->whenLoaded([&] { seen << loading->textStorage().length(); });
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(*loading));
    // 100'000 lines of 6 units make 600'000, so the work saw the whole text and ran once.
    EXPECT_EQ(seen, QList<qsizetype>{600'000});
    loading->whenLoaded([&] { seen << -1; });
    EXPECT_EQ(seen, (QList<qsizetype>{600'000, -1})) << "at once when the text is already in";
}

TEST_F(EditorDocumentLoadingTest, ADocumentClosedWhileItLoadsGivesTheReadUp)
{
    // 64 << 20 is 67'108'864 bytes, enough to make it likely that the read is still under way when
    // the document goes.
    const QUrl url = write(QStringLiteral("big.txt"), QByteArray(64 << 20, 'x'));
    bool handedOver = false;
    {
        // Leaving this block destroys the document before any events run. Both callbacks write to
        // handedOver, which is declared outside so that a late call would still be recorded.
        auto loading = EditorDocument::openInBackground(url, QUuid::createUuid());
        QObject::connect(loading.get(), &EditorDocument::loadingChanged, [&handedOver] { handedOver = true; });
        loading->whenLoaded([&handedOver] { handedOver = true; });
    }
    // A read of the same file started later: once it is in and handed over, the first would
    // have been handed over before it, had it gone on.
    const std::unique_ptr<EditorDocument> later = EditorDocument::openInBackground(url, QUuid::createUuid());
    ASSERT_TRUE(waitUntilLoaded(*later));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_FALSE(handedOver);
}

} // namespace
