// A window holding one terminal view that runs the user's shell (or the command given), to see
// and try the widget as a person would: `terminal_host [--gpu] [--stalls] [PROGRAM ARGS...]`,
// with --gpu drawing on an OpenGL surface (or saying why it cannot), and --stalls printing, when
// the child ends, the longest event the main thread handled and how many took a frame (16 ms)
// or more, counted from a second after the start (past the window's first paint); each such
// event is written to the standard error with its time, receiver and type. Not part of the program; the emulator is made through the factory Core's sessions
// use.

#include "Core/Terminals/TerminalEmulator.h"
#include "Terminal/TerminalViewEmulator.h"

#include <QApplication>
#include <QFontDatabase>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Times each event the main thread handles at the outermost level.
class StallTimedHostApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 micros = clock.nsecsElapsed() / 1000;
        --m_depth;
        m_longestMicros = std::max(m_longestMicros, micros);
        if (micros >= 16'000) {
            ++m_frameOrLonger;
            std::fprintf(stderr, "stall %lld us %s %d\n", static_cast<long long>(micros), receiver->metaObject()->className(), int(event->type()));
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
    int m_depth = 0;
    qint64 m_longestMicros = 0;
    int m_frameOrLonger = 0;
};

} // namespace

int main(int argc, char **argv)
{
    StallTimedHostApplication app(argc, argv);
    TerminalViewEmulator::installAsTerminalEmulators();
    TerminalEmulatorOptions options;
    options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    options.font.setPointSize(12);
    options.size = QSize(900, 560);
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
    launch.environment = environment;
    launch.workingDirectory = QDir::homePath();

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
