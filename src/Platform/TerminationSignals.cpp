#include "Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
std::function<void()> signalHandler;

extern "C" void forwardSignal(int signalNumber)
{
    // Only async-signal-safe work here: one byte into the pipe, read by the event loop. The
    // interrupted code may be about to read errno, which a failed write would change.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

namespace TerminationSignals {

void quitApplicationOnSignals()
{
    onSignals([] { QCoreApplication::quit(); });
}

void onSignals(std::function<void()> handler)
{
    signalHandler = std::move(handler);
    if (signalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    // Non-blocking, so that a burst of signals that fills the pipe before the event loop drains
    // it drops the extra bytes (one already asks to quit) instead of stalling the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;

    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        if (signalHandler)
            signalHandler();
    });

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace TerminationSignals
