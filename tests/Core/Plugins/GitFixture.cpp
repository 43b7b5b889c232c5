/*
 * Builds real repositories for the git tests by running the installed git in the test's folder.
 * SetUp writes a configuration and points the environment at it before the first git process
 * starts, and TearDown puts the environment back. makeRepository and commitFile go through git(),
 * which reports a failed run as a test failure, while open() hands out the driver the tests
 * exercise. countingGit and countedRuns work as a pair through a file that the script writes next
 * to itself.
 */
#include "GitFixture.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// The quotes make empty text and blanks at either end visible in a failure message.
std::string quotedForTest(const QString &text)
{
    return '"' + text.toStdString() + '"';
}

// An absent value prints as none without quotes, so it differs from empty text, which prints as
// "".
std::string quotedForTest(const std::optional<QString> &text)
{
    return text ? quotedForTest(*text) : std::string("none");
}

} // namespace

void PrintTo(const RepositoryFile &file, std::ostream *out)
{
    *out << "{" << quotedForTest(file.path) << " " << quotedForTest(file.state) << " " << quotedForTest(file.index)
         << " " << quotedForTest(file.worktree) << "}";
}

void PrintTo(const RepositoryCommit &commit, std::ostream *out)
{
    *out << "{" << commit.sha.toStdString() << " " << quotedForTest(commit.subject) << " refs "
         << quotedForTest(commit.refs.join(u',')) << "}";
}

void PrintTo(const RepositoryBranch &branch, std::ostream *out)
{
    *out << "{" << quotedForTest(branch.name) << " " << quotedForTest(branch.upstream) << (branch.isCurrent ? " *}" : "}");
}

void PrintTo(const RepositoryRemote &remote, std::ostream *out)
{
    *out << "{" << quotedForTest(remote.name) << " " << quotedForTest(remote.url) << "}";
}

void PrintTo(const RepositoryTracking &tracking, std::ostream *out)
{
    *out << "{" << quotedForTest(tracking.upstream) << " +" << tracking.ahead << " -" << tracking.behind << "}";
}

void PrintTo(const RepositoryOutcome &outcome, std::ostream *out)
{
    *out << "{" << (outcome.succeeded ? "succeeded " : "failed ") << quotedForTest(outcome.output) << "}";
}

void GitFixture::SetUp()
{
    // The variables change after the base set-up and go back before the base tear-down, so the two
    // nest.
    IsolatedTest::SetUp();
    // Git needs a name and an address to commit, and the tests count on "main" as the first branch
    // whatever git's own default is.
    const QString config = writeTestFile(pathFor(u"gitconfig"_qs),
                                         "[user]\n\tname = Test Person\n\temail = test@example.invalid\n"
                                         "[init]\n\tdefaultBranch = main\n"
                                         "[advice]\n\tdetachedHead = false\n");
    // qgetenv gives a null array for a variable that is not set, which TearDown needs to tell it
    // from one set to nothing.
    m_savedGlobal = qgetenv("GIT_CONFIG_GLOBAL");
    m_savedNoSystem = qgetenv("GIT_CONFIG_NOSYSTEM");
    // Processes started from here on inherit both variables, the second of which makes git skip
    // the system-wide configuration.
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(config));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

void GitFixture::TearDown()
{
    // A variable that was not set must be removed again. Setting it to an empty value instead
    // would leave the next test with a different environment.
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("GIT_CONFIG_GLOBAL", m_savedGlobal);
    restore("GIT_CONFIG_NOSYSTEM", m_savedNoSystem);
    IsolatedTest::TearDown();
}

// Standard error stays out of the returned text and shows up in the failure message alone. A run
// still going after the wait is killed when the process object is destroyed.
QString GitFixture::git(const QString &folder, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(GitRepository::program, arguments);
    process.write(input);
    // Closing the channel gives git its end of input. A command that reads until then, such as
    // fast-import, would otherwise wait until the time runs out.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    // An ASSERT cannot be used in a function that returns a value, so the caller goes on after a
    // failure with whatever output there is.
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "git " << arguments.join(u' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString GitFixture::makeRepository(const QString &name)
{
    const QString folder = pathFor(name);
    // The folder must exist before git starts, since it is the working directory of that run.
    QDir().mkpath(folder);
    git(folder, {u"init"_qs, u"--quiet"_qs});
    return folder;
}

void GitFixture::commitFile(const QString &repository, const QString &path, const QByteArray &content,
                            const QString &message)
{
    writeTestFile(repository + u'/' + path, content);
    // The "--" ends the options, so a path that begins with a dash is still read as a path.
    // Content equal to what is already committed leaves nothing to commit, and the test then
    // fails.
    git(repository, {u"add"_qs, u"--"_qs, path});
    git(repository, {u"commit"_qs, u"--quiet"_qs, u"-m"_qs, message});
}

std::optional<GitRepository> GitFixture::open(const QString &folder, const QString &program)
{
    // A failed search is noted here but the empty optional is still returned, so callers assert on
    // it before they use it.
    std::optional<GitRepository> found = GitRepository::discover(folder, program);
    EXPECT_TRUE(found) << folder.toStdString();
    return found;
}

QString GitFixture::countingGit()
{
    const QString path = pathFor(u"counting-git"_qs);
    // $0 is the script's own path, so the notes land in counting-git.count, where countedRuns
    // reads them. exec puts git in the shell's place, so the caller gets git's own exit status.
    writeTestFile(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.count\"\nexec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList GitFixture::countedRuns() const
{
    // Each note ends with a line break, and skipping empty parts drops the piece after the last
    // one.
    return QString::fromUtf8(readTestFile(pathFor(u"counting-git.count"_qs))).split(u'\n', Qt::SkipEmptyParts);
}
