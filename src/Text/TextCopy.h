#pragma once

#include "Platform/TextRange.h"

#include <QStringView>

#include <cstddef>
#include <memory>

class TextStorage;

// A copy of part of a text, for work on another thread while the storage goes on changing. A
// QString of a few megabytes takes a fresh 4 KB page at a time, which on a virtual machine
// costs more than the copy itself; this takes its memory 2 MB at a time.
class TextCopy {
public:
    // The part of the storage's text that `range` covers.
    static std::shared_ptr<const TextCopy> of(const TextStorage &storage, TextRange range);

    TextCopy(const TextCopy &) = delete;
    TextCopy &operator=(const TextCopy &) = delete;
    ~TextCopy();

    QStringView view() const { return {m_units, m_length}; }

private:
    TextCopy() = default;

    char16_t *m_units = nullptr;
    qsizetype m_length = 0;
    std::size_t m_bytes = 0;
};
