#pragma once

// One fuzzing input through the JSON5 reader and writer. The libFuzzer target and the short
// replay that runs with the tests call the same function.

#include "Platform/Json5.h"

#include <cstddef>
#include <cstdint>

inline int json5FuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto value = Json5::parse(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (!value) {
        // Every refusal names its place.
        if (value.error().line < 1 || value.error().column < 1 || value.error().message.isEmpty())
            __builtin_trap();
        return 0;
    }
    const auto written = Json5::writePretty(*value);
    if (!written)
        return 0;
    // What is written reads back as the same value, and writes as the same bytes again.
    const auto reread = Json5::parse(*written);
    if (!reread || *reread != *value)
        __builtin_trap();
    const auto rewritten = Json5::writePretty(*reread);
    if (!rewritten || *rewritten != *written)
        __builtin_trap();
    return 0;
}
