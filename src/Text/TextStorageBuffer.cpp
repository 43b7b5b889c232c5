#include "Text/TextStorageBuffer.h"

#include "Platform/HugePages.h"
#include "Platform/ParallelParts.h"
#include "Text/TextLineBreaks.h"
#include "Text/TextReplacements.h"

#include <algorithm>
#include <cstring>
#include <vector>

QString TextStorageBuffer::text(TextRange range) const
{
    QString result(range.length, Qt::Uninitialized);
    // A whole large text (a backup, a save) lands in fresh memory: one fault per 2 MB, not 4 KB,
    // and the copy and the faults in parts side by side.
    HugePages::advise(result.data(), size_t(range.length) * sizeof(QChar));
    auto *out = reinterpret_cast<char16_t *>(result.data());
    const int parts = ParallelParts::count(range.length * qsizetype(sizeof(QChar)));
    ParallelParts::run(parts, [&](int part) {
        const qsizetype from = range.length * part / parts;
        const qsizetype to = range.length * (part + 1) / parts;
        m_text.copyTo(range.location + from, to - from, out + from);
    });
    return result;
}

void TextStorageBuffer::copy(TextRange range, QChar *out) const
{
    m_text.copyTo(range.location, range.length, reinterpret_cast<char16_t *>(out));
}

QStringView TextStorageBuffer::contiguousText()
{
    const char16_t *characters = m_text.contiguous();
    return characters ? QStringView(characters, m_text.size()) : QStringView();
}

void TextStorageBuffer::chunks(TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) const
{
    m_text.forEachSegment(range.location, range.length, [&](const char16_t *part, qsizetype n, qsizetype start) {
        return visitor(QStringView(part, n), start);
    });
}

qsizetype TextStorageBuffer::roomToGrow(qsizetype length)
{
    // A freshly loaded text is mostly read and scrolled; a little room suffices for the first
    // edits, and the buffer grows by an eighth when that is used up.
    return qMax<qsizetype>(length / 64, 1024);
}

std::vector<qsizetype> TextStorageBuffer::lineStartsOf(QStringView text)
{
    // Counted first, so that the starts are written once, into memory that the storage keeps
    // and grows into: a long text's table is never moved, and takes huge pages. A long text is
    // counted and written in parts side by side, each part's starts straight into their place.
    const int parts = ParallelParts::count(text.size() * qsizetype(sizeof(QChar)));
    const auto partStart = [&text, parts](int part) { return text.size() * part / parts; };
    const auto partOf = [&text, &partStart](int part) { return text.sliced(partStart(part), partStart(part + 1) - partStart(part)); };
    std::vector<qsizetype> before(size_t(parts) + 1, 1);
    ParallelParts::run(parts, [&](int part) {
        qsizetype breaks = 0;
        TextLineBreaks::forEach(partOf(part), 0, [&breaks](qsizetype) { ++breaks; });
        before[size_t(part) + 1] = breaks;
    });
    for (int part = 0; part < parts; ++part)
        before[size_t(part) + 1] += before[size_t(part)];
    const qsizetype count = before.back();
    std::vector<qsizetype> starts;
    starts.reserve(size_t(TextStoragePartition::capacityFor(count)));
    HugePages::advise(starts.data(), starts.capacity() * sizeof(qsizetype));
    // Sized first, so that each part can write its own starts into their place.
    starts.resize(size_t(count), qsizetype(0));
    ParallelParts::run(parts, [&](int part) {
        qsizetype *next = starts.data() + before[size_t(part)];
        TextLineBreaks::forEach(partOf(part), partStart(part), [&next](qsizetype found) { *next++ = found + 1; });
    });
    return starts;
}

void TextStorageBuffer::reset(QString text, std::vector<qsizetype> starts)
{
    const qsizetype length = text.size();
    // Nothing to do for a string made for the storage (a file's decoded text, a Replace All's
    // new text): a large text is then never copied, and never held twice. (QString::reserve
    // would copy one whose capacity is exactly what it asks for.)
    const qsizetype wanted = length + roomToGrow(length);
    if (!text.isDetached() || text.capacity() < wanted)
        text.reserve(wanted);
    m_lines.assign(std::move(starts));

    auto *units = reinterpret_cast<char16_t *>(text.data());
    const qsizetype capacity = text.capacity();
    m_text.adopt(units, length, capacity, [owner = std::move(text)]() mutable { owner = QString(); });
}

void TextStorageBuffer::replace(TextRange range, QStringView replacement)
{
    // Line starts inside (location, end] belonged to the removed line breaks.
    const qsizetype first = m_lines.indexAt(range.location) + 1;
    if (range.length > 0) {
        const qsizetype last = m_lines.indexAt(range.end());
        if (last >= first)
            m_lines.erase(first, last - first + 1);
    }
    m_lines.shift(first - 1, replacement.size() - range.length);
    qsizetype next = first;
    for (qsizetype found = replacement.indexOf(u'\n'); found >= 0; found = replacement.indexOf(u'\n', found + 1))
        m_lines.insert(next++, range.location + found + 1);

    m_text.erase(range.location, range.length);
    m_text.insert(range.location, reinterpret_cast<const char16_t *>(replacement.utf16()), replacement.size());
}

void TextStorageBuffer::replace(const TextReplacements &replacements)
{
    if (replaceInPlace(replacements))
        return;
    QString result = replaced(length(), replacements, [this](qsizetype from, qsizetype count, char16_t *out) {
        m_text.copyTo(from, count, out);
    });
    std::vector<qsizetype> starts = lineStartsOf(result);
    reset(std::move(result), std::move(starts));
}

bool TextStorageBuffer::replaceInPlace(const TextReplacements &replacements)
{
    qsizetype shift = 0;
    bool sameLengths = true;
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const qsizetype change = replacements.text(index).size() - replacements.range(index).length;
        shift += change;
        sameLengths = sameLengths && change == 0;
        if (shift > 0)
            return false;
    }
    char16_t *units = m_text.contiguousForWriting();
    bool lineBreaks = false;
    qsizetype write = 0;
    qsizetype kept = 0;
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const TextRange range = replacements.range(index);
        const QStringView text = replacements.text(index);
        lineBreaks = lineBreaks || text.contains(u'\n')
            || std::find(units + range.location, units + range.end(), u'\n') != units + range.end();
        // Written no further on than read, so nothing still to be read is overwritten.
        if (write != kept)
            std::memmove(units + write, units + kept, size_t(range.location - kept) * sizeof(char16_t));
        write += range.location - kept;
        std::copy(text.utf16(), text.utf16() + text.size(), units + write);
        write += text.size();
        kept = range.end();
    }
    if (write != kept)
        std::memmove(units + write, units + kept, size_t(length() - kept) * sizeof(char16_t));
    write += length() - kept;
    m_text.truncate(write);
    if (lineBreaks || !sameLengths)
        m_lines.assign(lineStartsOf(QStringView(units, write)));
    return true;
}

QString TextStorageBuffer::replaced(qsizetype length, const TextReplacements &replacements,
                                    const std::function<void(qsizetype, qsizetype, char16_t *)> &copyKept)
{
    const qsizetype newLength = length + replacements.changeInLength();
    QString result;
    result.reserve(newLength + roomToGrow(newLength));
    result.resize(newLength);
    HugePages::advise(result.data(), size_t(result.capacity()) * sizeof(QChar));
    auto *out = reinterpret_cast<char16_t *>(result.data());

    // The replacements in parts side by side, each part writing the kept text before each of
    // its replacements and the replacement itself; the last part also the text after the last.
    const qsizetype count = replacements.count();
    const int parts = int(qMin<qsizetype>(ParallelParts::count(newLength * qsizetype(sizeof(QChar))), qMax<qsizetype>(count, 1)));
    std::vector<qsizetype> firstOfPart(size_t(parts) + 1);
    std::vector<qsizetype> shiftBefore(size_t(parts) + 1, 0);
    for (int part = 0; part <= parts; ++part)
        firstOfPart[size_t(part)] = count * part / parts;
    qsizetype shift = 0;
    for (int part = 0, index = 0; part < parts; ++part) {
        for (; index < firstOfPart[size_t(part)]; ++index)
            shift += replacements.text(index).size() - replacements.range(index).length;
        shiftBefore[size_t(part)] = shift;
    }
    ParallelParts::run(parts, [&](int part) {
        qsizetype kept = part == 0 ? 0 : replacements.range(firstOfPart[size_t(part)] - 1).end();
        qsizetype partShift = shiftBefore[size_t(part)];
        for (qsizetype index = firstOfPart[size_t(part)]; index < firstOfPart[size_t(part) + 1]; ++index) {
            const TextRange range = replacements.range(index);
            const QStringView text = replacements.text(index);
            copyKept(kept, range.location - kept, out + kept + partShift);
            std::copy(text.utf16(), text.utf16() + text.size(), out + range.location + partShift);
            partShift += text.size() - range.length;
            kept = range.end();
        }
        if (part == parts - 1)
            copyKept(kept, length - kept, out + kept + partShift);
    });
    return result;
}
