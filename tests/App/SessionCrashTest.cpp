// Kills the real program with SIGKILL while text is typed into it, on a virtual X server, and
// starts it again. Everything typed before the last backup pass that had time to reach the disk
// must come back, in its document, pane and place, and the file on disk must never change.
//
// HALVENOR_SESSION_CRASH_KILLS sets the number of kills (3 by default; bench/session-crash-stress
// runs 100) and HALVENOR_CRASH_SEED the seed of the typing and the kill times. The kills are
// dealt out to shards, each with a display of its own, that the test runner runs side by side.
// Each shard prints how many of the keys typed more than 2 s before a kill were lost, beside how
// many of the characters the backup rule had written.

#include "VirtualDisplay.h"

#include "Core/Session/SessionManifest.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"
#include "support/ShardShare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <random>

namespace {

// How long a backup pass that has run needs to be on disk with the manifest behind it: the
// writer's syncs, a turn of the main loop, and the settings' coalesced write (200 ms).
constexpr qint64 settleMs = 1000;
const QByteArray original = "original\n";

int environmentNumber(const char *name, int fallback)
{
    bool isSet = false;
    const int value = qEnvironmentVariableIntValue(name, &isSet);
    return isSet ? value : fallback;
}

// Also for empty texts, which a null QString does not start.
bool isPrefix(const QString &prefix, const QString &text)
{
    return text.left(prefix.size()) == prefix && prefix.size() <= text.size();
}

// One document's keystrokes with the time each was sent, in milliseconds from the start, and
// the time its sending began: the earliest the key can have been typed.
struct Typing {
    QString text;
    QList<qint64> times;
    QList<qint64> begun;
};

// What a person may count on: a key typed this long before a kill comes back after it.
constexpr qint64 keptAfterMs = 2000;

// How many of a document's keys were typed more than keptAfterMs before the kill at `killedAt`
// (a prefix of them, as the keys come in order).
qsizetype typedLongBefore(const Typing &typing, qint64 killedAt)
{
    return std::count_if(typing.begun.cbegin(), typing.begun.cend(),
                         [killedAt](qint64 at) { return at + keptAfterMs < killedAt; });
}

// When the backup passes ran, by the debounce's rule, for keystrokes at `edits` (all documents
// of the window together: any edit restarts the window's timer).
QList<qint64> backupPasses(QList<qint64> edits)
{
    std::sort(edits.begin(), edits.end());
    QList<qint64> passes;
    qint64 burstStart = -1, due = -1;
    for (const qint64 edit : std::as_const(edits)) {
        if (due >= 0 && due <= edit) {
            passes << due;
            burstStart = -1;
        }
        if (burstStart < 0)
            burstStart = edit;
        due = std::min(edit + WindowSession::backupQuietMs, burstStart + WindowSession::backupMaxWaitMs);
    }
    if (due >= 0)
        passes << due;
    return passes;
}

// Keys typed while the window prepares are held and reach its document once it has prepared:
// as far as the backups go, they are typed at `applied` (the kill's time when the window never
// was seen to have prepared).
void countHeldKeysFrom(QList<qint64> &times, qint64 applied)
{
    for (qint64 &at : times)
        at = std::max(at, applied);
}

// How many of a document's keystrokes a pass reached in time to be on disk at `killedAt`.
qsizetype mustSurvive(const Typing &typing, const QList<qint64> &passes, qint64 killedAt)
{
    qint64 lastSettled = -1;
    for (const qint64 pass : passes)
        if (pass + settleMs <= killedAt)
            lastSettled = pass;
    return std::count_if(typing.times.cbegin(), typing.times.cend(), [lastSettled](qint64 at) { return at < lastSettled; });
}

constexpr int shardCount = 3;

class SessionCrashTest : public IsolatedTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (display.unavailable())
            GTEST_SKIP() << display.unavailable()->toStdString();
        notes = pathFor(QStringLiteral("notes.txt"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("DISPLAY"), display.name());
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return variables;
    }

    int xdotool(const QStringList &arguments, QString *output = nullptr) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QString titleOf(const QString &window) const
    {
        QString title;
        xdotool({QStringLiteral("getwindowname"), window}, &title);
        return title;
    }

    // The visible window whose title matches `title`, waited for; none after 15 s.
    std::optional<QString> window(const QString &title) const
    {
        for (int wait = 0; wait < 150; ++wait) {
            QString found;
            if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &found) == 0
                && !found.isEmpty())
                return found.split(u'\n').first();
            QThread::msleep(100);
        }
        return std::nullopt;
    }

    // A fresh start of the program: no settings but the welcome screen turned off, no backups,
    // and the file as it was.
    void resetHome()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor")).removeRecursively();
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor"));
        QFile settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor/com.halvenor.editor.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"showWelcomeOnLaunch": false})");
        settings.close();
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(original);
    }

    void launch(QProcess &program, const QStringList &arguments = {}) const
    {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    QByteArray fileOnDisk() const
    {
        QFile file(notes);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    // The text a buffer of the session on disk holds: its backup, else its file.
    static std::optional<QString> textOf(const BufferSnapshot &buffer, const SessionSnapshotStore &store)
    {
        if (buffer.hasUnsavedText)
            return store.text(buffer.id);
        QFile file(buffer.path.value_or(QString()));
        return file.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(file.readAll())) : std::nullopt;
    }

    VirtualDisplay display;
    QString notes;
};

TEST_P(SessionCrashTest, TypedTextSurvivesAKillInItsDocumentAndPlace)
{
    const int shard = GetParam();
    const int kills = shardShare(environmentNumber("HALVENOR_SESSION_CRASH_KILLS", 3), shard, shardCount);
    const int seed = environmentNumber("HALVENOR_CRASH_SEED", int(std::random_device{}() % 100000)) + shard;
    std::mt19937 random(seed);
    const auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    qsizetype lost = 0, guarded = 0, keysLost = 0, keysTyped = 0;

    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", kill " << round + 1);
        resetHome();
        QProcess program;
        launch(program);
        // Typing starts the moment the window shows, while it is still preparing its untitled
        // document: what a person types then belongs to that document too.
        const auto first = window(QStringLiteral("Halvenor"));
        ASSERT_TRUE(first) << "the window did not come up";
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *first});

        // Bursts of letters with pauses now shorter, now longer than the backup's 2 s; the
        // untitled document first, then the file, opened from a second launch.
        Typing untitled, file;
        Typing *typing = &untitled;
        const int untitledBursts = between(2, 4), bursts = untitledBursts + between(2, 4);
        QElapsedTimer clock;
        clock.start();
        const qint64 killAt = between(500, 16000);
        bool killed = false;
        // When the window was first seen to have prepared its untitled document.
        std::optional<qint64> preparedAt;
        const auto killIfDue = [&] {
            if (killed || clock.elapsed() < killAt)
                return killed;
            ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
            killed = true;
            return true;
        };
        for (int burst = 0; burst < bursts && !killIfDue(); ++burst) {
            if (burst == untitledBursts) {
                QProcess opener;
                launch(opener, {notes});
                ASSERT_TRUE(opener.waitForFinished(10000));
                ASSERT_TRUE(window(QStringLiteral("notes.txt"))) << "the file did not open";
                typing = &file;
            }
            for (int letter = between(1, 6); letter > 0 && !killIfDue(); --letter) {
                const QChar character = QChar(u'a' + between(0, 25));
                typing->begun << clock.elapsed();
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QString(character)});
                typing->text += character;
                typing->times << clock.elapsed();
                if (!preparedAt && titleOf(*first).startsWith(QStringLiteral("new 1")))
                    preparedAt = clock.elapsed();
                QThread::msleep(between(30, 120));
            }
            const qint64 pauseEnd = clock.elapsed() + between(200, 3500);
            while (clock.elapsed() < pauseEnd && !killIfDue())
                QThread::msleep(20);
        }
        while (!killIfDue())
            QThread::msleep(20);
        const qint64 killedAt = clock.elapsed();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(fileOnDisk(), original) << "the kill changed the file";

        // Start again, let the session come back, and quit, which writes it out again.
        QProcess again;
        launch(again);
        ASSERT_TRUE(window(QStringLiteral("Halvenor"))) << "the window did not come back";
        QThread::msleep(1500);
        ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
        ASSERT_TRUE(again.waitForFinished(15000));
        EXPECT_EQ(again.exitCode(), 0);
        EXPECT_EQ(fileOnDisk(), original) << "restoring changed the file";

        const qsizetype untitledTyped = typedLongBefore(untitled, killedAt);
        const qsizetype fileTyped = typedLongBefore(file, killedAt);
        keysTyped += untitledTyped + fileTyped;
        countHeldKeysFrom(untitled.times, preparedAt.value_or(killedAt));
        const QList<qint64> passes = backupPasses(untitled.times + file.times);
        const qsizetype untitledNeeded = mustSurvive(untitled, passes, killedAt);
        const qsizetype fileNeeded = mustSurvive(file, passes, killedAt);
        guarded += untitledNeeded + fileNeeded;

        UserDefaults stored;
        const auto data = stored.dataForKey(QStringLiteral("sessionManifest"));
        ASSERT_TRUE(data) << "no session was stored";
        const auto manifest = SessionManifest::fromData(*data);
        ASSERT_TRUE(manifest) << manifest.error().message.toStdString();
        ASSERT_EQ(manifest->panes.size(), 1);
        const SessionSnapshotStore store(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/UnsavedBuffers"));
        std::optional<QString> untitledText, fileText;
        QList<QUuid> tabs;
        for (const BufferSnapshot &buffer : manifest->buffers) {
            if (!buffer.path)
                untitledText = textOf(buffer, store);
            else if (*buffer.path == notes)
                fileText = textOf(buffer, store);
            tabs << buffer.id;
        }
        EXPECT_EQ(manifest->panes.first(), tabs) << "every buffer a tab of the one pane, in the order opened";
        ASSERT_FALSE(manifest->buffers.isEmpty());
        EXPECT_FALSE(manifest->buffers.first().path) << "the untitled document comes first";

        // The untitled document holds a prefix of what was typed into it, at least the part
        // that was safe; the file's text was typed before its first character.
        const QString untitledBack = untitledText.value_or(QString());
        EXPECT_TRUE(isPrefix(untitledBack, untitled.text)) << untitledBack.toStdString() << " typed " << untitled.text.toStdString();
        const QString fileBack = fileText.value_or(QString::fromUtf8(original));
        EXPECT_TRUE(fileBack.endsWith(QString::fromUtf8(original))) << fileBack.toStdString();
        const QString typedIntoFile = fileBack.chopped(std::min<qsizetype>(fileBack.size(), original.size()));
        EXPECT_TRUE(isPrefix(typedIntoFile, file.text)) << typedIntoFile.toStdString() << " typed " << file.text.toStdString();
        const qsizetype roundLost = std::max<qsizetype>(0, untitledNeeded - untitledBack.size())
                                    + std::max<qsizetype>(0, fileNeeded - typedIntoFile.size());
        lost += roundLost;
        keysLost += std::max<qsizetype>(0, untitledTyped - untitledBack.size())
                    + std::max<qsizetype>(0, fileTyped - typedIntoFile.size());
        EXPECT_EQ(roundLost, 0) << "killed at " << killedAt << " ms; untitled needed " << untitledNeeded << " of \""
                                << untitled.text.toStdString() << "\", file needed " << fileNeeded << " of \""
                                << file.text.toStdString() << "\"";
    }
    // The keys typed well before each kill are what a person counts on; the backed-up
    // characters are what the backup rule promises, which the assertions above hold it to.
    std::cout << "session crash: " << kills << " kills, " << keysLost << " keys lost of " << keysTyped
              << " typed more than " << keptAfterMs / 1000 << " s before a kill; " << lost << " characters lost of "
              << guarded << " that had been backed up (seed " << seed << ")" << std::endl;
    RecordProperty("keysLost", int(keysLost));
    RecordProperty("charactersLost", int(lost));
}

INSTANTIATE_TEST_SUITE_P(Shards, SessionCrashTest, testing::Range(0, shardCount));

} // namespace
