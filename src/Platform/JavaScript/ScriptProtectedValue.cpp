/*
 * Pairs one protect with one unprotect for every handle that holds a value, and counts those
 * handles across the process.
 */
#include "Platform/JavaScript/ScriptProtectedValue.h"

#include <JavaScriptCore/JSValueRef.h>

#include <atomic>
#include <utility>

namespace {
std::atomic<long> protectedHandles{0};
}

ScriptProtectedValue::ScriptProtectedValue(JSContextRef context, JSValueRef value)
    : m_context(value ? context : nullptr)
    , m_value(value)
{
    if (m_value) {
        JSValueProtect(m_context, m_value);
        ++protectedHandles;
    }
}

ScriptProtectedValue::~ScriptProtectedValue()
{
    reset();
}

// The protection moves with the pointers, so neither the engine nor the count is touched.
ScriptProtectedValue::ScriptProtectedValue(ScriptProtectedValue &&other) noexcept
    : m_context(std::exchange(other.m_context, nullptr))
    , m_value(std::exchange(other.m_value, nullptr))
{
}

ScriptProtectedValue &ScriptProtectedValue::operator=(ScriptProtectedValue &&other) noexcept
{
    if (this != &other) {
        // The value held so far is released first; without the self check, assigning a handle to
        // itself would lose its value.
        reset();
        m_context = std::exchange(other.m_context, nullptr);
        m_value = std::exchange(other.m_value, nullptr);
    }
    return *this;
}

void ScriptProtectedValue::reset()
{
    if (!m_value)
        return;
    JSValueUnprotect(m_context, m_value);
    --protectedHandles;
    m_value = nullptr;
    m_context = nullptr;
}

long ScriptProtectedValue::liveCount()
{
    return protectedHandles.load();
}
