// The real program on a real (virtual) X server, driven by keystrokes as a person drives it.

#include "VirtualDisplay.h"

#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QtEndian>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstring>

namespace {

class EndToEndTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (display.unavailable())
            GTEST_SKIP() << display.unavailable()->toStdString();
        QDir().mkpath(work());
    }
    void TearDown() override
    {
        for (QProcess *process : {&first, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        IsolatedTest::TearDown();
    }

    QString work() const { return pathFor(QStringLiteral("work")); }

    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(work() + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts halvenor in the work folder, as a person in a terminal there would.
    void launch(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(display.environment());
        process.setWorkingDirectory(work());
        process.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Gives the window the keyboard and sends keys to it.
    void typeInto(const QString &window, const QStringList &keys)
    {
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        QThread::msleep(300);
        for (const QString &key : keys) {
            const bool chord = key.contains(u'+');
            ASSERT_TRUE(display.xdotool({chord ? QStringLiteral("key") : QStringLiteral("type"), QStringLiteral("--delay"),
                                         QStringLiteral("30"), key}));
        }
    }
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // The picture of an X window dump in the server's usual form: 32 bits a pixel, least
    // significant byte first, which is Qt's RGB32 on this machine.
    static QImage fromXwd(const QByteArray &dump)
    {
        const auto field = [&dump](int index) { return qFromBigEndian<quint32>(dump.constData() + 4 * index); };
        if (dump.size() < 100 || field(11) != 32 || field(7) != 0)
            return {};
        const int width = int(field(4));
        const int height = int(field(5));
        const qsizetype start = qsizetype(field(0)) + qsizetype(field(19)) * 12;
        const qsizetype stride = qsizetype(field(12));
        if (dump.size() < start + stride * height)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        for (int row = 0; row < height; ++row)
            std::memcpy(image.scanLine(row), dump.constData() + start + stride * row, size_t(width) * 4);
        return image;
    }

    // A left click at `x`, `y` inside the window.
    void click(const QString &window, int x, int y)
    {
        ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                                     QString::number(y), QStringLiteral("click"), QStringLiteral("1")}));
        QThread::msleep(400);
    }
    // The window's picture in the build folder's screenshots/, for a person to look at.
    void screenshot(const QString &window, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folder);
        const QString dump = pathFor(name + QStringLiteral(".xwd"));
        QProcess capture;
        capture.setProcessEnvironment(display.environment());
        capture.start(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"), window, QStringLiteral("-out"), dump});
        capture.waitForFinished(10000);
        EXPECT_TRUE(fromXwd(contents(dump)).save(folder + u'/' + name + QStringLiteral(".png")));
    }

    VirtualDisplay display;
    QProcess first;
    QProcess second;
};

TEST_F(EndToEndTest, AFileOpensIsEditedSavedAndTheProgramQuits)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "hello\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    typeInto(*window, {QStringLiteral("abc"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "abchello\n"; })) << contents(notes).toStdString();

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

TEST_F(EndToEndTest, ASecondLaunchHandsItsFileToTheRunningWindowAndEnds)
{
    writeFile(QStringLiteral("a.txt"), "first\n");
    writeFile(QStringLiteral("b.txt"), "second\n");
    launch(first, {QStringLiteral("a.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^a\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    launch(second, {QStringLiteral("b.txt")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(QStringLiteral("b.txt")); }))
        << display.windowName(*window).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

TEST_F(EndToEndTest, AFolderOpensWithTheSidebarAndItsPanelsWorkByMouse)
{
    const QString alpha = writeFile(QStringLiteral("alpha.txt"), "first file\n");
    writeFile(QStringLiteral("beta.txt"), "second file\n");
    launch(first, {work(), alpha});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^alpha\\.txt"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    QThread::msleep(800);
    const auto titled = [&](const QString &name) {
        return waitUntil([&] { return display.windowName(*window).startsWith(name); });
    };

    // Under the menu bar: the switcher (Folder, Open Files, …), then the folder's header, then
    // the tree's rows: the folder, then alpha.txt and beta.txt once it is open.
    const int switcherY = 38;
    const int rowHeight = 18;
    const int rootY = 95;
    click(*window, 6, rootY);
    click(*window, 70, rootY + 2 * rowHeight);
    EXPECT_TRUE(titled(QStringLiteral("beta.txt"))) << display.windowName(*window).toStdString();
    screenshot(*window, QStringLiteral("e2e-sidebar-folder"));

    // "Open Files" lists alpha.txt first; a click brings it back.
    click(*window, 81, switcherY);
    click(*window, 80, 73);
    EXPECT_TRUE(titled(QStringLiteral("alpha.txt"))) << display.windowName(*window).toStdString();
    screenshot(*window, QStringLiteral("e2e-sidebar-open-files"));
    click(*window, 32, switcherY);
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
}

} // namespace

namespace {

// What a person sees when another program writes the file they have open: a clean window takes
// the new text when they come back to it; a dirty one asks before its save would replace it.
TEST_F(EndToEndTest, AnOutsideChangeReachesACleanWindowAndADirtySaveAsksFirst)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "one\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    // The change is made while another program has the keyboard, as from a terminal.
    QProcess terminal;
    terminal.setProcessEnvironment(display.environment());
    terminal.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("elsewhere"), QStringLiteral("elsewhere")});
    const std::optional<QString> elsewhere = display.waitForWindow(QStringLiteral("^elsewhere$"));
    ASSERT_TRUE(elsewhere);
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *elsewhere}));
    QThread::msleep(300);
    writeFile(QStringLiteral("notes.txt"), "two two\n");
    typeInto(*window, {QStringLiteral("x"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "xtwo two\n"; })) << contents(notes).toStdString();
    terminal.kill();
    terminal.waitForFinished(5000);

    typeInto(*window, {QStringLiteral("y")});
    writeFile(QStringLiteral("notes.txt"), "three three three\n");
    typeInto(*window, {QStringLiteral("ctrl+s")});
    // The question is the program's second window; message boxes carry no title of their own.
    std::optional<QString> question;
    waitUntil([&] {
        const QString shown = display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                               QStringLiteral("^Halvenor$")})
                                  .value_or(QString());
        for (const QString &id : shown.split(u'\n', Qt::SkipEmptyParts))
            if (id != *window)
                question = id;
        return question.has_value();
    });
    ASSERT_TRUE(question) << "the save must ask before replacing the outside change";
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *question}));
    ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QThread::msleep(500);
    EXPECT_EQ(contents(notes), "three three three\n") << "Cancel keeps the outside change";
}

} // namespace
