#include "VirtualDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

VirtualDisplay::VirtualDisplay()
{
    for (const char *tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_unavailable = QStringLiteral("%1 is not installed (./scripts/install-deps)").arg(QString::fromLatin1(tool));
            return;
        }
    // The server picks a free display and writes its number to standard output.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (!output.contains('\n') && clock.elapsed() < 10000 && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(200);
        output += m_server.readAllStandardOutput();
    }
    if (!output.contains('\n')) {
        m_unavailable = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished(5000);
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> VirtualDisplay::waitForWindow(const QString &namePattern, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern}))
            if (!found->isEmpty())
                return found->split(u'\n').first();
        QThread::msleep(100);
    }
    return std::nullopt;
}

QString VirtualDisplay::windowName(const QString &window) const
{
    return xdotool({QStringLiteral("getwindowname"), window}).value_or(QString());
}

bool VirtualDisplay::screenshot(const QString &path) const
{
    QProcess grabber;
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("HALVENOR_SCREENSHOT"), path);
    grabber.setProcessEnvironment(environment);
    grabber.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=VirtualDisplayGrab.DISABLED_SavesTheScreen")});
    return grabber.waitForFinished(20000) && grabber.exitCode() == 0 && QFileInfo::exists(path);
}

// Run only by `screenshot`, in a process of its own on the virtual display.
TEST(VirtualDisplayGrab, DISABLED_SavesTheScreen)
{
    const QString path = qEnvironmentVariable("HALVENOR_SCREENSHOT");
    ASSERT_FALSE(path.isEmpty());
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->grabWindow(0).save(path, "PNG"));
}
