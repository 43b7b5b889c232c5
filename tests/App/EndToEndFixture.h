#pragma once

#include "VirtualDisplay.h"

#include "Views/Toolbar/EditorToolbar.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <functional>
#include <string>
#include <utility>

// The real program on a private X server, started in a work folder of the test's own, with
// the keyboard driven as a person would drive it.
class EndToEndFixture : public IsolatedTest {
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
        return writeTestFile(work() + QLatin1Char('/') + name, content);
    }
    static QByteArray contents(const QString &path)
    {
        return readTestFile(path);
    }
    // Where the program saved the window's agent conversation, wherever its data folder lies;
    // empty until it has.
    QString savedConversation() const
    {
        QDirIterator found(root(), {QStringLiteral("main.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString path = found.next();
            if (path.endsWith(u"/Conversations/main.json"))
                return path;
        }
        return {};
    }

    // Starts halvenor in the work folder, as a person in a terminal there would; `variables`
    // added to its environment.
    void launch(QProcess &process, const QStringList &arguments, const QHash<QString, QString> &variables = {})
    {
        QProcessEnvironment environment = display.environment();
        for (auto variable = variables.cbegin(); variable != variables.cend(); ++variable)
            environment.insert(variable.key(), variable.value());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Gives the window the keyboard and sends keys to it.
    void typeInto(const QString &window, const QStringList &keys)
    {
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        ASSERT_TRUE(waitForFocus(window));
        for (const QString &key : keys) {
            const bool chord = key.contains(u'+');
            ASSERT_TRUE(display.xdotool({chord ? QStringLiteral("key") : QStringLiteral("type"), QStringLiteral("--delay"),
                                         QStringLiteral("30"), key}));
        }
    }
    // The whole screen as a person sees it, into the build folder's screenshots.
    void screenshot(const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folder);
        const std::optional<QImage> screen = display.screenshot();
        ASSERT_TRUE(screen) << name.toStdString();
        EXPECT_TRUE(screen->save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // A click at a point of the window, as a person's mouse would.
    void click(const QString &window, int x, int y)
    {
        ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                                     QString::number(y), QStringLiteral("click"), QStringLiteral("1")}));
        QThread::msleep(400);
    }
    // What one window shows, into the build folder's screenshots.
    void screenshot(const QString &window, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folder);
        const std::optional<QImage> shown = display.grab(window);
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_TRUE(shown->save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Keys to whatever has the keyboard now (an open menu, a panel), without moving it.
    void press(const QStringList &keys)
    {
        for (const QString &key : keys)
            ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), key}));
    }
    // Until the X server gives `window` the keyboard; the program sees that before any key.
    bool waitForFocus(const QString &window) const
    {
        return waitUntil([&] { return display.xdotool({QStringLiteral("getwindowfocus")}) == window; });
    }
    // Until the window shows a picture of its own: mapped, it stays one colour until its first
    // paint reaches the screen.
    bool waitUntilPainted(const QString &window) const
    {
        return waitUntil([&] {
            const std::optional<QImage> shown = display.grab(window);
            if (!shown || shown->isNull())
                return false;
            const QRgb corner = shown->pixel(0, 0);
            for (int y = 0; y < shown->height(); y += 4)
                for (int x = 0; x < shown->width(); x += 4)
                    if (shown->pixel(x, y) != corner)
                        return true;
            return false;
        });
    }
    // Until two pictures of the window a tenth of a second apart are the same.
    void waitUntilStill(const QString &window) const
    {
        std::optional<QImage> last = display.grab(window);
        static_cast<void>(waitUntil([&] {
            QThread::msleep(100);
            std::optional<QImage> now = display.grab(window);
            return std::exchange(last, now) == now;
        }));
    }
    // The program's visible windows, menus and dialogs included.
    QStringList visibleWindows() const
    {
        const std::optional<QString> found = display.xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("^Halvenor$")});
        return found ? found->split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    // What the program shows now, each window by its title: for a failure's message when the
    // window a test waited for did not come.
    std::string shownTitles() const
    {
        QStringList titles;
        for (const QString &window : visibleWindows())
            titles << QStringLiteral("\"%1\"").arg(display.windowName(window));
        return titles.isEmpty() ? std::string("no window shown") : "shown: " + titles.join(u", ").toStdString();
    }
    // Until more of the program's windows show than `before`, as when a menu opens.
    bool waitForMoreWindowsThan(qsizetype before) const
    {
        return waitUntil([&] { return visibleWindows().size() > before; });
    }
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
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

    // Where the sidebar's own rows begin under the menu bar: below the window's toolbar and the
    // sidebar's Vault entry.
    static constexpr int sidebarTop = EditorToolbar::height + 37;

    VirtualDisplay display;
    QProcess first;
    QProcess second;
};
