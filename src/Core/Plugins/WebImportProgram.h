#pragma once

#include "Core/Plugins/PluginWebImport.h"
#include "Platform/ProcessDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

// Presents the web-page import window by starting the program that holds it, one import at a
// time. The plug-in's name goes to the program as one JSON line on its standard input, never as
// an argument (the program's toolkit and its browser engine both take options from those); the
// program prints the capture as one JSON line when the user imports, and nothing when they close
// the window. Its output is read as it comes and its end seen through a pidfd, on the main
// thread without waiting.
class WebImportProgram : public QObject {
    Q_OBJECT
public:
    // How the program's end is seen: through a pidfd, or by looking for it every
    // `lookIntervalMs` and as soon as its output ends, as a kernel without pidfds (before 5.3)
    // leaves it. No signal handler either way: SIGCHLD is not this class's to take.
    enum class EndWatch { pidfd, looking };
    static constexpr int lookIntervalMs = 100;

    explicit WebImportProgram(QString program, EndWatch watch = EndWatch::pidfd, QObject *parent = nullptr);
    // Ends a running import, whose completion gets nothing.
    ~WebImportProgram() override;

    // Installs `present` as the editor's way to import a web page, for the program's life;
    // the import running when the application quits ends with nothing.
    void install();
    void present(const QString &pluginName, PluginWebImport::Completion completion);
    // Ends the running import, if any, with nothing.
    void cancel();

    bool isRunning() const { return m_pid > 0; }

    // The plug-in's name is cut to this many characters, so that its line fits the channel's
    // buffer whole.
    static constexpr qsizetype nameLimit = 10000;

private:
    bool start(const QString &pluginName);
    void watchEnd();
    // Reads what is there; true once the output has ended.
    bool drainOutput();
    void readOutput();
    void lookForEnd();
    void ended();
    void finish(const std::optional<QVariantMap> &page);
    void closeChannels();

    QString m_program;
    EndWatch m_watch;
    pid_t m_pid = -1;
    ProcessDescriptor m_output;
    ProcessDescriptor m_pidfd;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    QTimer m_look;
    QByteArray m_received;
    PluginWebImport::Completion m_completion;
};
