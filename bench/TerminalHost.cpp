// A window holding one terminal view that runs the user's shell (or the command given), to see
// and try the widget as a person would: `terminal_host [--gpu] [--stalls] [PROGRAM ARGS...]`,
// with --gpu drawing on an OpenGL surface (or saying why it cannot), and --stalls printing, when
// the child ends, the longest event the main thread handled and how many took a frame (16 ms)
// or more, counted from a second after the start (past the window's first paint).
// TERMINAL_HOST_CELLS=COLSxROWS sizes the window for that many cells (bench/terminal compares
// terminals of one size); HALVENOR_STALL_LOG=FILE appends "stall <epoch ms> <µs> <receiver
// class> <event type>" for each main-thread event of 16 ms or more, as the program does. Not
// part of the program; the emulator is made through the factory Core's sessions use.

#include "Core/Terminals/TerminalEmulator.h"
#include "Terminal/TerminalViewEmulator.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QWidget>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Times each event the main thread handles at the outermost level: the ones it sends on are
// part of it.
class StallTimedHostApplication : public QApplication {
public:
    StallTimedHostApplication(int &argc, char **argv) : QApplication(argc, argv), m_log(qEnvironmentVariable("HALVENOR_STALL_LOG"))
    {
        if (!m_log.fileName().isEmpty())
            m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const char *receiverClass = receiver->metaObject()->className();
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 micros = clock.nsecsElapsed() / 1000;
        m_longestMicros = std::max(m_longestMicros, micros);
        if (micros >= 16'000) {
            ++m_frameOrLonger;
            if (m_log.isOpen()) {
                m_log.write(QStringLiteral("stall %1 %2 %3 %4\n").arg(QDateTime::currentMSecsSinceEpoch()).arg(micros).arg(QLatin1StringView(receiverClass)).arg(int(event->type())).toLatin1());
                m_log.flush();
            }
        }
        return handled;
    }

    void restartCounts()
    {
        m_longestMicros = 0;
        m_frameOrLonger = 0;
    }
    qint64 longestMicros() const { return m_longestMicros; }
    int frameOrLonger() const { return m_frameOrLonger; }

private:
    QFile m_log;
    int m_depth = 0;
    qint64 m_longestMicros = 0;
    int m_frameOrLonger = 0;
};

QSize hostWindowSize(const QFont &font)
{
    int columns = 0;
    int rows = 0;
    if (std::sscanf(qgetenv("TERMINAL_HOST_CELLS").constData(), "%dx%d", &columns, &rows) != 2)
        return QSize(900, 560);
    const QFontMetricsF metrics(font);
    return QSize(int(std::ceil(columns * metrics.horizontalAdvance(QLatin1Char('M')))) + 1, rows * int(std::ceil(metrics.height())));
}

} // namespace

int main(int argc, char **argv)
{
    StallTimedHostApplication app(argc, argv);
    TerminalViewEmulator::installAsTerminalEmulators();
    TerminalEmulatorOptions options;
    options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    options.font.setPointSize(12);
    options.size = hostWindowSize(options.font);
    std::unique_ptr<TerminalEmulator> terminal = TerminalEmulator::make(options);

    TerminalEmulatorLaunch launch;
    QStringList arguments = app.arguments().mid(1);
    bool onGpu = false;
    bool reportStalls = false;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        onGpu |= option == QLatin1String("--gpu");
        reportStalls |= option == QLatin1String("--stalls");
    }
    launch.executable = arguments.isEmpty() ? QProcessEnvironment::systemEnvironment().value(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"))
                                            : arguments.first();
    launch.arguments = arguments.isEmpty() ? QStringList() : arguments.mid(1);
    launch.argv0 = launch.executable.section(QLatin1Char('/'), -1);
    QStringList environment = QProcess::systemEnvironment();
    environment.removeIf([](const QString &entry) { return entry.startsWith(QLatin1String("TERM=")); });
    environment << QStringLiteral("TERM=xterm-256color") << QStringLiteral("COLORTERM=truecolor");
    for (const QString &entry : environment)
        launch.environment.append(entry.toLocal8Bit());
    launch.workingDirectory = QFile::encodeName(QDir::homePath());

    QWidget *view = terminal->view();
    QObject::connect(terminal.get(), &TerminalEmulator::titleChanged, view, &QWidget::setWindowTitle);
    QObject::connect(terminal.get(), &TerminalEmulator::childEnded, &app, [&app, reportStalls](std::optional<int> code) {
        std::printf("child ended%s\n", code ? qPrintable(QStringLiteral(" with code %1").arg(*code)) : "");
        if (reportStalls)
            std::printf("longest event %.1f ms, %d of 16 ms or more\n", double(app.longestMicros()) / 1000, app.frameOrLonger());
        app.quit();
    });
    if (const auto started = terminal->startChild(launch); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    if (onGpu) {
        const auto switched = terminal->setDrawsOnGpu(true);
        std::printf("%s\n", switched ? "drawing on the GPU" : qPrintable(switched.error().message));
        std::fflush(stdout);
    }
    view->setWindowTitle(QStringLiteral("Terminal"));
    view->show();
    QTimer::singleShot(1000, &app, [&app] { app.restartCounts(); });
    view->setFocus();
    return app.exec();
}
