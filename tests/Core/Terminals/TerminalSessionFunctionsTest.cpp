// What a terminal session decides before its shell runs: which shell, its arguments, its
// environment and its folder, and how it reads what the shell reports.

#include "Core/Terminals/TerminalSession.h"

#include "Core/Documents/EditorDocument.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <locale.h>
#include <unistd.h>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

// Calls TerminalSession's functions directly, without creating a session or starting a shell, and
// compares what they return with exact values. The choices of shell and working directory depend
// on what is on disk, so those tests use this fixture to make real files and folders first. The
// tests of arguments, environment and reports need no such files and do without it. Values that
// differ between machines, such as the account's shell, the home folder and the default language,
// are looked up while the test runs.
class TerminalSessionFunctionsTest : public IsolatedTest {
protected:
    QString executable(const QString &relative)
    {
        // The file has to exist before its permissions can be set. The owner's execute bit is what
        // tells it from the plain file that the login shell test writes.
        const QString path = writeTestFile(pathFor(relative), "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString folder(const QString &relative)
    {
        // mkpath creates missing parents and also succeeds on a folder that is already there, so
        // "project" can be asked for after "project/src".
        EXPECT_TRUE(QDir().mkpath(pathFor(relative)));
        return pathFor(relative);
    }
};

TEST_F(TerminalSessionFunctionsTest, LoginShellTakesTheFirstExecutableFileElseBinSh)
{
    const QString shell = executable(QStringLiteral("bin/my shell"));
    const QString account = executable(QStringLiteral("bin/account"));
    const QString plain = writeTestFile(pathFor(QStringLiteral("bin/plain")), "not a program");
    // Folders normally carry execute permission too, so a check of that bit alone would take this
    // one for a shell.
    const QString directory = folder(QStringLiteral("bin/folder"));
    const QString missing = pathFor(QStringLiteral("bin/missing"));

    // No value and an empty value are different cases: without a value SHELL is absent from the
    // environment, while an empty one is set to nothing.
    struct Case {
        std::optional<QString> shellVariable;
        std::optional<QString> passwdShell;
        QString expected;
    };
    // The candidates are tried in order, SHELL and then the account's shell. With plain and
    // account, the first exists but cannot be executed, so the second is taken; with plain twice,
    // both are refused and /bin/sh is left.
    const Case cases[] = {
        {shell, account, shell},
        {shell, std::nullopt, shell},
        {QString(), account, account},
        {plain, account, account},
        {directory, account, account},
        {missing, account, account},
        {std::nullopt, account, account},
        {std::nullopt, std::nullopt, QStringLiteral("/bin/sh")},
        {QString(), QString(), QStringLiteral("/bin/sh")},
        {plain, plain, QStringLiteral("/bin/sh")},
        {directory, directory, QStringLiteral("/bin/sh")},
        {missing, missing, QStringLiteral("/bin/sh")},
    };
    for (const Case &test : cases) {
        TerminalSession::Environment environment{{"PATH", "/usr/bin"}};
        // The environment holds bytes, so the path is encoded the way file names are.
        if (test.shellVariable)
            environment.insert("SHELL", QFile::encodeName(*test.shellVariable));
        EXPECT_EQ(TerminalSession::loginShell(environment, test.passwdShell), test.expected)
            << test.shellVariable.value_or(QStringLiteral("(none)")).toStdString() << " / "
            << test.passwdShell.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST_F(TerminalSessionFunctionsTest, TheAccountShellIsTheCurrentUsersOwn)
{
    // A local account's shell is the last field of its line in /etc/passwd.
    const QList<QByteArray> lines = readTestFile(QStringLiteral("/etc/passwd")).split('\n');
    // Compared as text, since the fields of the file are text as well.
    const QByteArray uid = QByteArray::number(::getuid());
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(':');
        // The third of the seven fields is the user id. Checking the count first also keeps
        // fields[2] in range for the empty piece that split leaves after the last line break.
        if (fields.size() == 7 && fields[2] == uid) {
            EXPECT_EQ(TerminalSession::accountShell(), QString::fromLocal8Bit(fields[6]));
            return;
        }
    }
    // Reached only when no line matched, as with an account kept in a directory service; there is
    // then nothing to compare with.
    GTEST_SKIP() << "the account is not in /etc/passwd";
}

TEST(TerminalSessionArgumentsTest, ALoginShellOrACommandFollowedByOne)
{
    const QStringList login{QStringLiteral("-l")};
    // A missing command and an empty one both give a plain login shell.
    EXPECT_EQ(TerminalSession::shellArguments(std::nullopt), login);
    EXPECT_EQ(TerminalSession::shellArguments(QString()), login);
    // The command goes in unchanged, its quotes left for the shell to interpret. The exec after it
    // replaces the finished shell with a new login shell, so the terminal stays usable once the
    // command ends.
    EXPECT_EQ(TerminalSession::shellArguments(QStringLiteral("claude --mcp-config '{\"a\": 1}'")),
              (QStringList{QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                           QStringLiteral("claude --mcp-config '{\"a\": 1}'; exec \"$SHELL\" -l")}));
    // Only an empty command counts as none: a single space is not trimmed away and still takes the
    // -c form.
    EXPECT_EQ(TerminalSession::shellArguments(QStringLiteral(" ")),
              (QStringList{QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                           QStringLiteral(" ; exec \"$SHELL\" -l")}));
}

TEST(TerminalSessionEnvironmentTest, ExactSortedLists)
{
    // The default language depends on the locales installed, so the expected entry is built from
    // the same function, which has a test of its own below.
    const QByteArray lang = "LANG=" + TerminalSession::defaultLanguage().toLatin1();
    // Covers three fates of an inherited variable: kept (PATH, HOME), replaced (TERM, COLORTERM,
    // TERM_PROGRAM) or dropped (WINDOWID, VTE_VERSION). KONSOLEX must survive although the
    // KONSOLE_ names go, so a match on "KONSOLE" alone would drop too much. A and A1 fix the sort
    // order: whole entries are compared, and "A1=" comes before "A=" because '1' sorts below '=',
    // whereas sorting by name would put A first.
    const TerminalSession::Environment inherited{
        {QByteArrayLiteral("PATH"), QByteArrayLiteral("/usr/bin:/bin")},
        {QByteArrayLiteral("HOME"), QByteArrayLiteral("/home/a")},
        {QByteArrayLiteral("A1"), QByteArrayLiteral("digit")},
        {QByteArrayLiteral("A"), QByteArrayLiteral("short")},
        {QByteArrayLiteral("TERM"), QByteArrayLiteral("dumb")},
        {QByteArrayLiteral("COLORTERM"), QByteArrayLiteral("24bit")},
        {QByteArrayLiteral("TERM_PROGRAM"), QByteArrayLiteral("xterm")},
        {QByteArrayLiteral("TERM_PROGRAM_VERSION"), QByteArrayLiteral("390")},
        {QByteArrayLiteral("HALVENOR_FILE"), QByteArrayLiteral("/inherited/file")},
        {QByteArrayLiteral("HALVENOR_MCP_SOCKET"), QByteArrayLiteral("/inherited/socket")},
        {QByteArrayLiteral("HALVENOR_TERMINAL_ID"), QByteArrayLiteral("inherited")},
        {QByteArrayLiteral("OS_ACTIVITY_DT_MODE"), QByteArrayLiteral("1")},
        {QByteArrayLiteral("__XPC_DYLD_LIBRARY_PATH"), QByteArrayLiteral("/x")},
        {QByteArrayLiteral("TERM_SESSION_ID"), QByteArrayLiteral("w0t0p0")},
        {QByteArrayLiteral("VTE_VERSION"), QByteArrayLiteral("7006")},
        {QByteArrayLiteral("WINDOWID"), QByteArrayLiteral("41943047")},
        {QByteArrayLiteral("KONSOLE_VERSION"), QByteArrayLiteral("230805")},
        {QByteArrayLiteral("KONSOLE_DBUS_SESSION"), QByteArrayLiteral("/Sessions/1")},
        {QByteArrayLiteral("GNOME_TERMINAL_SCREEN"), QByteArrayLiteral("/org/gnome/Terminal/screen/1")},
        {QByteArrayLiteral("KITTY_WINDOW_ID"), QByteArrayLiteral("1")},
        {QByteArrayLiteral("ALACRITTY_SOCKET"), QByteArrayLiteral("/run/a.sock")},
        {QByteArrayLiteral("KONSOLEX"), QByteArrayLiteral("not konsole's")},
    };
    // Nothing to hand over: the inherited values of the terminal's own variables go too.
    EXPECT_EQ(TerminalSession::childEnvironment(inherited, std::nullopt, std::nullopt, std::nullopt),
              (QByteArrayList{QByteArrayLiteral("A1=digit"), QByteArrayLiteral("A=short"), QByteArrayLiteral("COLORTERM=truecolor"),
                           QByteArrayLiteral("HOME=/home/a"), QByteArrayLiteral("KONSOLEX=not konsole's"), lang,
                           QByteArrayLiteral("PATH=/usr/bin:/bin"), QByteArrayLiteral("TERM=xterm-256color"),
                           QByteArrayLiteral("TERM_PROGRAM=Halvenor")}));

    // Paths go in as they are: spaces, quotes, a line break.
    const QString odd = QStringLiteral("/tmp/a b/\"q\" 'x'\nline.txt");
    // Written in lower case with braces here, but expected in upper case without them in the
    // child's environment.
    const QUuid id(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // LC_ALL already names a locale, so no LANG entry is added.
    EXPECT_EQ(TerminalSession::childEnvironment({{QByteArrayLiteral("LC_ALL"), QByteArrayLiteral("C.UTF-8")}},
                                                QUrl::fromLocalFile(odd), QStringLiteral("/run/user/1/h m.sock"), id),
              (QByteArrayList{QByteArrayLiteral("COLORTERM=truecolor"), "HALVENOR_FILE=" + odd.toUtf8(),
                           QByteArrayLiteral("HALVENOR_MCP_SOCKET=/run/user/1/h m.sock"),
                           QByteArrayLiteral("HALVENOR_TERMINAL_ID=0F8FAD5B-D9CB-469F-A165-70867728950E"),
                           QByteArrayLiteral("LC_ALL=C.UTF-8"), QByteArrayLiteral("TERM=xterm-256color"),
                           QByteArrayLiteral("TERM_PROGRAM=Halvenor")}));

    // A name that is not UTF-8 keeps its bytes, which a QString of it would have lost.
    const QByteArray latin1 = "/tmp/caf\xe9 \xff\nline.txt";
    // The slashes are left out of the encoding so that the path keeps its shape. The byte 0xE9
    // becomes %E9, which lets the URL carry bytes that are not valid UTF-8.
    const QUrl latin1Url = QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/"));
    EXPECT_EQ(TerminalSession::localPathBytes(latin1Url), latin1);
    EXPECT_EQ(TerminalSession::localPathBytes(QUrl::fromLocalFile(odd)), odd.toUtf8());
    EXPECT_TRUE(TerminalSession::childEnvironment({}, latin1Url, std::nullopt, std::nullopt).contains("HALVENOR_FILE=" + latin1));

    // A locale of the user's own stays as it is.
    EXPECT_EQ(TerminalSession::childEnvironment({{QByteArrayLiteral("LANG"), QByteArrayLiteral("de_DE.UTF-8")}},
                                                std::nullopt, std::nullopt, std::nullopt),
              (QByteArrayList{QByteArrayLiteral("COLORTERM=truecolor"), QByteArrayLiteral("LANG=de_DE.UTF-8"),
                           QByteArrayLiteral("TERM=xterm-256color"), QByteArrayLiteral("TERM_PROGRAM=Halvenor")}));
    // With nothing inherited, only the terminal's own entries and the default LANG appear; no PATH
    // or HOME is made up.
    EXPECT_EQ(TerminalSession::childEnvironment({}, std::nullopt, std::nullopt, std::nullopt),
              (QByteArrayList{QByteArrayLiteral("COLORTERM=truecolor"), lang, QByteArrayLiteral("TERM=xterm-256color"),
                           QByteArrayLiteral("TERM_PROGRAM=Halvenor")}));
}

TEST(TerminalSessionEnvironmentTest, DefaultLanguageIsAnInstalledUtf8Locale)
{
    const QString language = TerminalSession::defaultLanguage();
    EXPECT_TRUE(language == QStringLiteral("en_US.UTF-8") || language == QStringLiteral("C.UTF-8"));
    const QByteArray name = language.toLatin1();
    // newlocale returns null for a locale that is not installed, which makes it a test of the name
    // without changing the locale of the process.
    const locale_t probe = ::newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    EXPECT_TRUE(probe);
    // EXPECT_TRUE lets the test run on after a failure, and freelocale must not be given a null
    // handle.
    if (probe)
        ::freelocale(probe);
}

TEST(TerminalSessionEnvironmentTest, TheProcessEnvironmentIsReadAsItIs)
{
    // Bytes that are not UTF-8 (Latin-1 "é", a lone 0xff) come through as they are.
    qputenv("HALVENOR_SESSION_TEST", "a b\n'c'=d\xe9\xff");
    // Has to be read while the variable is still set; it is removed at the end so that later tests
    // in this process do not see it.
    const TerminalSession::Environment environment = TerminalSession::processEnvironment();
    // The value contains an equals sign itself, so an entry has to be split at its first one only.
    EXPECT_EQ(environment.value("HALVENOR_SESSION_TEST"), QByteArray("a b\n'c'=d\xe9\xff"));
    EXPECT_EQ(environment.value("HOME"), qgetenv("HOME"));
    qunsetenv("HALVENOR_SESSION_TEST");
}

TEST_F(TerminalSessionFunctionsTest, WorkingDirectoryIsTheFilesFolderElseTheRootElseHome)
{
    const QString files = folder(QStringLiteral("project/src"));
    const QString root = folder(QStringLiteral("project"));
    // Its parent folder is never created, so a document there cannot supply a working directory.
    const QString gone = pathFor(QStringLiteral("gone/file.txt"));
    const QString aFile = writeTestFile(pathFor(QStringLiteral("project/README")), "x");
    const QUrl home = QUrl::fromLocalFile(QDir::homePath());

    struct Case {
        std::optional<QString> documentFile;
        std::optional<QUrl> folderRoot;
        QUrl expected;
    };
    // What counts is whether the folder exists, not the file: neither main.cpp nor "not yet
    // saved.cpp" is written, yet both give project/src. A root that is missing, or that is a file
    // like README, is passed over for the home folder.
    const Case cases[] = {
        {files + QStringLiteral("/main.cpp"), QUrl::fromLocalFile(root), QUrl::fromLocalFile(files)},
        {files + QStringLiteral("/not yet saved.cpp"), std::nullopt, QUrl::fromLocalFile(files)},
        {gone, QUrl::fromLocalFile(root), QUrl::fromLocalFile(root)},
        {gone, std::nullopt, home},
        {gone, QUrl::fromLocalFile(pathFor(QStringLiteral("gone"))), home},
        {gone, QUrl::fromLocalFile(aFile), home},
        {std::nullopt, QUrl::fromLocalFile(root), QUrl::fromLocalFile(root)},
        {std::nullopt, std::nullopt, home},
    };
    for (const Case &test : cases) {
        // Each case gets a new document, and one without a file keeps no URL, as an untitled
        // document does.
        EditorDocument document(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin{});
        if (test.documentFile)
            document.setUrl(QUrl::fromLocalFile(*test.documentFile));
        EXPECT_EQ(TerminalSession::workingDirectory(document, test.folderRoot), test.expected)
            << test.documentFile.value_or(QStringLiteral("(untitled)")).toStdString();
    }
}

TEST(TerminalSessionReportsTest, ReportedFolderIsAFileUrlOrAPlainPath)
{
    EXPECT_EQ(TerminalSession::reportedDirectoryURL(QStringLiteral("file:///Users/a/b")),
              QUrl(QStringLiteral("file:///Users/a/b")));
    // The host and the percent escape are expected to stay as reported.
    EXPECT_EQ(TerminalSession::reportedDirectoryURL(QStringLiteral("file://host/tmp/a%20b")),
              QUrl(QStringLiteral("file://host/tmp/a%20b")));
    EXPECT_EQ(TerminalSession::reportedDirectoryURL(QStringLiteral("/Users/a/b")),
              QUrl::fromLocalFile(QStringLiteral("/Users/a/b")));
    // Read as a URL, this path would lose everything from '#' on as a fragment; taken as a local
    // file it keeps the whole name.
    EXPECT_EQ(TerminalSession::reportedDirectoryURL(QStringLiteral("/tmp/a b:c #d")),
              QUrl::fromLocalFile(QStringLiteral("/tmp/a b:c #d")));
    EXPECT_EQ(TerminalSession::reportedDirectoryURL(QString()), std::nullopt);
}

TEST(TerminalSessionReportsTest, ExitLines)
{
    // Without an exit code the line names none, which keeps it distinct from code 0. The line
    // starts with a carriage return and line feed so that it does not run on from the shell's last
    // output.
    EXPECT_EQ(TerminalSession::exitLine(std::nullopt), QStringLiteral("\r\n[shell exited]\r\n"));
    EXPECT_EQ(TerminalSession::exitLine(0), QStringLiteral("\r\n[shell exited with code 0]\r\n"));
    EXPECT_EQ(TerminalSession::exitLine(3), QStringLiteral("\r\n[shell exited with code 3]\r\n"));
    EXPECT_EQ(TerminalSession::exitLine(-1), QStringLiteral("\r\n[shell exited with code -1]\r\n"));
}

} // namespace
