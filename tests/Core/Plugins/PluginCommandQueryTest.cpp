/*
 * Runs real shell scripts and tools through PluginCommandQuery and compares what comes back with
 * literal values. The flow under test has two steps: resolve() turns a command name and a search
 * path into an executable or a refusal sentence, and run() starts an executable and returns an
 * Outcome with status, both streams and the timeout and truncation flags. The fixture writes
 * scripts under the test's own root and starts run() on a second thread, then waits for it. The
 * later tests check how a query ends: at the output cap, at the time limit, with children left
 * behind, or with no start at all.
 */
#include "Core/Plugins/PluginCommandQuery.h"

#include "support/IsolatedTest.h"
#include "support/ProcessGroups.h"
#include "support/TestFiles.h"
#include "support/ValuePrinting.h"

#include <QDir>
#include <QFile>

#include <future>

namespace {

class PluginCommandQueryTest : public IsolatedTest {
protected:
    // An executable shell script at `relative` in the test's root.
    QString script(const QString &relative, const QByteArray &body, bool executable = true)
    {
        const QString path = pathFor(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeTestFile(path, "#!/bin/sh\n" + body + "\n");
        // Without the execute bits the file exists and can be read but not run, which is the case
        // resolve() has to pass over.
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Runs off the main thread, as the host does.
    PluginCommandQuery::Outcome query(const QString &body, double timeout = 20)
    {
        // The body becomes the argument of sh -c, so $$ inside it is the pid of the process that
        // run() started.
        PluginCommandQuery::Request request;
        request.executable = QStringLiteral("/bin/sh");
        request.arguments = {QStringLiteral("-c"), body};
        request.directory = root();
        request.timeout = timeout;
        // get() blocks until the run has ended, so the lambda can hold the local request by
        // reference.
        return std::async(std::launch::async, [&] { return PluginCommandQuery::run(request); }).get();
    }
};

} // namespace

TEST_F(PluginCommandQueryTest, ResolvesAsThePathAndTheCommandSay)
{
    const QString first = script(u"first/tool"_qs, "echo first");
    script(u"second/tool"_qs, "echo second");
    script(u"second/plain"_qs, "echo plain");
    // This name exists nowhere else on the path, so a lookup that tested for existence alone would
    // return it.
    script(u"second/unrunnable"_qs, "echo no", false);
    // Directories normally carry execute bits too, so a check of permissions alone would take this
    // one for a command.
    QDir().mkpath(pathFor(u"first/folder"_qs));
    // The path starts with a directory that does not exist, followed by an empty entry from the
    // double colon. Neither may stop the lookup. With first ahead of second, "tool" must resolve
    // to first/tool although both directories have one.
    const QString path = pathFor(u"missing"_qs) + u"::"_qs + pathFor(u"first"_qs) + u':' + pathFor(u"second"_qs);
    struct Case {
        QString command;
        // Holds the absolute path on success and the full sentence for the plugin on refusal.
        std::expected<QString, QString> resolved;
    };
    // Names are trimmed before they are judged, so " -rf " is quoted back as "-rf". Absolute paths
    // are cleaned: second/../first/./tool comes out as first/tool, and the trailing slash of
    // first/folder/ is gone from its message.
    const Case cases[] = {
        {u"tool"_qs, first},
        {u" \t tool\n"_qs, first},
        {u"plain"_qs, pathFor(u"second/plain"_qs)},
        {pathFor(u"second/../first/./tool"_qs), first},
        {u""_qs, std::unexpected(u"runQuery() needs a command to run."_qs)},
        {u" -rf "_qs, std::unexpected(u"runQuery(\"-rf\") begins with a dash, which is not a command."_qs)},
        {u"to"_qs + QChar(0) + u"ol"_qs, std::unexpected(u"runQuery() was given a command with a null in it."_qs)},
        {u"folder"_qs, std::unexpected(u"“folder” was not found on the PATH."_qs)},
        {u"unrunnable"_qs, std::unexpected(u"“unrunnable” was not found on the PATH."_qs)},
        {pathFor(u"second/unrunnable"_qs),
         std::unexpected(u"There is nothing executable at "_qs + pathFor(u"second/unrunnable"_qs) + u"."_qs)},
        {pathFor(u"first/folder/"_qs),
         std::unexpected(u"There is nothing executable at "_qs + pathFor(u"first/folder"_qs) + u"."_qs)},
        {u"first/tool"_qs,
         std::unexpected(u"runQuery(\"first/tool\") is a relative path. Give a bare command name to look up on the PATH, or an absolute path."_qs)},
        {u"./x"_qs,
         std::unexpected(u"runQuery(\"./x\") is a relative path. Give a bare command name to look up on the PATH, or an absolute path."_qs)},
    };
    // From this directory first/tool does exist, so its refusal must come from being relative and
    // not from a missing file.
    QDir::setCurrent(root());
    for (const Case &c : cases)
        EXPECT_EQ(PluginCommandQuery::resolve(c.command, path), c.resolved) << c.command.toStdString();
}

TEST_F(PluginCommandQueryTest, GivesStatusStreamsAndArgumentsUnchanged)
{
    struct Case {
        QString body;
        int status;
        QString standardOutput;
        QString standardError;
    };
    // A tool killed by a signal reports the signal number as its status. The cat case ends at once
    // with 0 only if standard input is at its end; an open one could block it. The octal escapes
    // 377 and 300 are bytes that are not valid UTF-8, and each decodes to one U+FFFD. In the last
    // case printf reuses its format, giving "0|" and then the working directory.
    const Case cases[] = {
        {u"printf out; printf err >&2; exit 3"_qs, 3, u"out"_qs, u"err"_qs},
        {u"kill -TERM $$"_qs, SIGTERM, u""_qs, u""_qs},
        {u"cat; echo \"read $?\""_qs, 0, u"read 0\n"_qs, u""_qs},
        {u"printf 'a\\377b\\300'"_qs, 0, u"a\uFFFDb\uFFFD"_qs, u""_qs},
        {u"printf '%s|' \"$GIT_TERMINAL_PROMPT\" \"$(pwd)\""_qs, 0, u"0|"_qs + root() + u'|', u""_qs},
    };
    for (const Case &c : cases) {
        const PluginCommandQuery::Outcome outcome = query(c.body);
        EXPECT_EQ(outcome.status, c.status) << c.body.toStdString();
        EXPECT_EQ(outcome.standardOutput, c.standardOutput) << c.body.toStdString();
        EXPECT_EQ(outcome.standardError, c.standardError) << c.body.toStdString();
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_FALSE(outcome.truncated);
    }

    // This part starts printf directly, with no shell between. The format is applied once per
    // argument, so four pairs of brackets show that spaces, quotes and the line break did not
    // split or join arguments.
    PluginCommandQuery::Request request;
    request.executable = QStringLiteral("/usr/bin/printf");
    request.arguments = {u"[%s]"_qs, u"a b"_qs, u"\"q'"_qs, u"$(touch x)"_qs, u"line\nbreak"_qs};
    request.directory = root();
    const auto outcome = std::async(std::launch::async, [&] { return PluginCommandQuery::run(request); }).get();
    EXPECT_EQ(outcome.standardOutput, u"[a b][\"q'][$(touch x)][line\nbreak]"_qs);
    // The working directory is the root, so a shell that expanded $(touch x) would have left the
    // file here.
    EXPECT_FALSE(QFile::exists(pathFor(u"x"_qs)));
}

// If the two differed, resolve() could pick one tool while a script calling the same name found
// another.
TEST_F(PluginCommandQueryTest, TheToolSeesTheSearchPath)
{
    const QString path = std::async(std::launch::async, [] { return PluginCommandQuery::searchPath(); }).get();
    EXPECT_FALSE(path.isEmpty());
    EXPECT_EQ(query(u"printf %s \"$PATH\""_qs).standardOutput, path);
}

TEST_F(PluginCommandQueryTest, CapsBothStreamsTogetherInArrivalOrder)
{
    struct Case {
        QString body;
        qsizetype out;
        qsizetype err;
        bool truncated;
    };
    const qsizetype limit = PluginCommandQuery::outputLimit;
    // The cap covers the sum of both streams: 600000 + 448576 = 1048576 fits exactly and is not
    // truncated, while one more byte sets the flag and is dropped. In the last case the sleep lets
    // stderr arrive first, so stdout gets the remaining 448576. Since yes does not stop by itself,
    // the query has to end at the cap, well before the 20 second limit. The output is ASCII or
    // NUL, so string sizes equal byte counts.
    const Case cases[] = {
        {u"head -c 1048576 /dev/zero"_qs, limit, 0, false},
        {u"head -c 600000 /dev/zero; head -c 448576 /dev/zero >&2"_qs, 600000, 448576, false},
        {u"head -c 600000 /dev/zero; head -c 448577 /dev/zero >&2"_qs, 600000, 448576, true},
        {u"head -c 600000 /dev/zero >&2; sleep 0.2; yes"_qs, 448576, 600000, true},
    };
    for (const Case &c : cases) {
        const PluginCommandQuery::Outcome outcome = query(c.body);
        EXPECT_EQ(outcome.standardOutput.size(), c.out) << c.body.toStdString();
        EXPECT_EQ(outcome.standardError.size(), c.err) << c.body.toStdString();
        EXPECT_EQ(outcome.truncated, c.truncated) << c.body.toStdString();
        EXPECT_FALSE(outcome.timedOut) << c.body.toStdString();
    }
}

TEST_F(PluginCommandQueryTest, ATimeLimitEndsEvenAToolThatIgnoresSigterm)
{
    const QString pidFile = pathFor(u"pid"_qs);
    // An ignored signal stays ignored in child processes, so the sleeps disregard SIGTERM as well,
    // and ending the group takes a signal that cannot be ignored. The dot after the pid lets a
    // reader tell a complete number from a partly written one.
    const PluginCommandQuery::Outcome outcome
        = query(u"trap '' TERM; echo started; echo \"$$.\" > '%1'; while :; do sleep 1; done"_qs.arg(pidFile), 0.5);
    EXPECT_EQ(outcome.status, -1);
    EXPECT_TRUE(outcome.timedOut);
    // Output that arrived before the limit is kept even though the status is -1.
    EXPECT_EQ(outcome.standardOutput, u"started\n"_qs);
    const pid_t group = ProcessGroups::awaitWrittenNumber(pidFile);
    // Stop here on a bad number, because 0 or 1 would not name the tool's group. The shell's pid
    // doubles as the group id, which requires that run() starts the tool as leader of its own
    // process group.
    ASSERT_GT(group, 1);
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(group));
}

TEST_F(PluginCommandQueryTest, NothingTheToolStartedOutlivesTheQuery)
{
    const QString pidFile = pathFor(u"pid"_qs);
    // The background sleep inherits stdout and holds it open for 100 seconds. A query that waited
    // for the end of the stream would hit the 20 second limit, so it has to finish when the shell
    // itself exits and then end the rest of the group.
    const PluginCommandQuery::Outcome outcome = query(u"echo \"$$.\" > '%1'; sleep 100 & echo hi"_qs.arg(pidFile));
    EXPECT_EQ(outcome.standardOutput, u"hi\n"_qs);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.timedOut);
    const pid_t group = ProcessGroups::awaitWrittenNumber(pidFile);
    ASSERT_GT(group, 1);
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(group));
}

TEST_F(PluginCommandQueryTest, AFailedStartIsReportedInTheOutcome)
{
    PluginCommandQuery::Request request;
    request.executable = pathFor(u"missing"_qs);
    request.directory = root();
    const auto outcome = std::async(std::launch::async, [&] { return PluginCommandQuery::run(request); }).get();
    // A timeout gives -1 as well, so timedOut is what separates the two, and the reason for the
    // failed start is found in standardError.
    EXPECT_EQ(outcome.status, -1);
    EXPECT_FALSE(outcome.standardError.isEmpty());
    EXPECT_FALSE(outcome.timedOut);
}
