#pragma once

#include "Core/Proxy/ProxySupervisor.h"

#include <mutex>

// The model proxy's preferences as the supervisor's queue reads them: the main thread, which
// alone touches the preferences, puts a fresh copy here at every change of them.
class ProxySettingsSnapshot {
public:
    void set(ProxySupervisor::Settings settings)
    {
        std::lock_guard lock(m_mutex);
        m_settings = std::move(settings);
    }

    ProxySupervisor::Settings get() const
    {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }

private:
    mutable std::mutex m_mutex;
    ProxySupervisor::Settings m_settings;
};
