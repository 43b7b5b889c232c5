#include "Text/TextCopy.h"

#include "Platform/ParallelParts.h"
#include "Text/TextStorage.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<const TextCopy> TextCopy::of(const TextStorage &storage, TextRange range)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, storage.length());
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, storage.length());
    const qsizetype length = end - start;
    std::shared_ptr<TextCopy> copy(new TextCopy);
    copy->m_bytes = std::max<std::size_t>(std::size_t(length) * sizeof(char16_t), 1);
    copy->m_units = static_cast<char16_t *>(::operator new(copy->m_bytes));
    copy->m_length = length;
    // Tens of megabytes are copied in parts side by side: the page faults into the fresh memory
    // cost more than the copying and spread over the cores.
    const int parts = ParallelParts::count(length * qsizetype(sizeof(char16_t)));
    ParallelParts::run(parts, [&copy, &storage, start, length, parts](int part) {
        const qsizetype from = start + length * part / parts;
        const qsizetype to = start + length * (part + 1) / parts;
        storage.enumerateChunks(TextRange{from, to - from}, [&copy, start](QStringView chunk, qsizetype chunkStart) {
            std::memcpy(copy->m_units + (chunkStart - start), chunk.utf16(), std::size_t(chunk.size()) * sizeof(char16_t));
            return true;
        });
    });
    return copy;
}

TextCopy::~TextCopy()
{
    ::operator delete(m_units);
}
