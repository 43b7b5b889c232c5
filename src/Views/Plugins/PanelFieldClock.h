#pragma once

#include <functional>
#include <memory>

// What a panel field waits on before it sends a change: one piece of work at a time, run once
// after a delay unless stopped or replaced first. The program's runs on the event loop; tests
// bring one they move by hand.
class PanelFieldClock {
public:
    virtual ~PanelFieldClock() = default;

    // Runs `work` `ms` milliseconds from now, in place of anything waiting.
    virtual void start(int ms, std::function<void()> work) = 0;
    // What is waiting does not run.
    virtual void stop() = 0;

    // The event loop's clock.
    static std::unique_ptr<PanelFieldClock> system();
};
