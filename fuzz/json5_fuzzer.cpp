/*
 * Hands each libFuzzer input, unchanged, to the shared JSON5 check.
 */
#include "Json5Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return json5FuzzOneInput(data, size);
}
