#pragma once

// One fuzzing input through everything that reads stored session bytes: the session manifest
// decoder, the journal frame reader, both journal payload decoders and the replay. The libFuzzer
// target and the short replay that runs with the tests call the same function.

#include "Core/Session/JournalFrame.h"
#include "Core/Session/JournalHeader.h"
#include "Core/Session/JournalRecord.h"
#include "Core/Session/JournalReplay.h"
#include "Core/Session/SessionManifest.h"
#include "Platform/Json.h"

#include <cstddef>
#include <cstdint>

inline int fuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const auto manifest = SessionManifest::fromData(input)) {
        // What decodes must encode to what decodes to the same.
        if (SessionManifest::fromData(manifest->toData()) != *manifest)
            __builtin_trap();
    }

    for (const QByteArray &payload : JournalFrame::decode(input)) {
        const auto object = Json::parseObject(payload);
        if (!object)
            continue;
        if (const auto header = JournalHeader::fromJson(*object); header && JournalHeader::fromJson(header->toJson()) != *header)
            __builtin_trap();
        if (const auto record = JournalRecord::fromJson(*object); record && JournalRecord::fromJson(record->toJson()) != *record)
            __builtin_trap();
    }

    // An empty base matches a header of length and checksum 0, so inputs that start with one
    // reach the records; the short base reaches them when a header names its checksum.
    const QString replayed = JournalReplay::replaying(input, QString());
    // Each record inserts at most what its frame holds: the text never outgrows the input.
    if (replayed.size() > input.size())
        __builtin_trap();
    JournalReplay::replaying(input, QStringLiteral("fuzz"));
    return 0;
}
