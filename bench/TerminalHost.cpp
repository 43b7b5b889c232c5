// A window holding one terminal view that runs the user's shell (or the command given), to see
// and try the widget as a person would: `terminal_host [--gpu] [PROGRAM ARGS...]`, with --gpu
// drawing on an OpenGL surface (or saying why it cannot). Not part of the program; the emulator
// is made through the factory Core's sessions use.

#include "Core/Terminals/TerminalEmulator.h"
#include "Terminal/TerminalViewEmulator.h"

#include <QApplication>
#include <QFontDatabase>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TerminalViewEmulator::installAsTerminalEmulators();
    TerminalEmulatorOptions options;
    options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    options.font.setPointSize(12);
    options.size = QSize(900, 560);
    std::unique_ptr<TerminalEmulator> terminal = TerminalEmulator::make(options);

    TerminalEmulatorLaunch launch;
    QStringList arguments = app.arguments().mid(1);
    const bool onGpu = !arguments.isEmpty() && arguments.first() == QLatin1String("--gpu");
    if (onGpu)
        arguments.removeFirst();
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
    QObject::connect(terminal.get(), &TerminalEmulator::childEnded, &app, [&app](std::optional<int> code) {
        std::printf("child ended%s\n", code ? qPrintable(QStringLiteral(" with code %1").arg(*code)) : "");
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
    view->setFocus();
    return app.exec();
}
