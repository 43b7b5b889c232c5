#include "Text/TextStorageBuffer.h"

#include "Platform/ParallelParts.h"
#include "Text/TextLineBreaks.h"
#include "Text/TextReplacements.h"

#include <algorithm>
#include <cstring>
#include <vector>

QString TextStorageBuffer::text(TextRange range) const
{
    QString result(range.length, Qt::Uninitialized);
    // A whole large text (a backup, a save) lands in fresh memory: the copy and its page faults
    // in parts side by side.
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
    // and grows into: a long text's table is never moved. A long text is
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
    adoptText(std::move(text));
    m_lines.assign(std::move(starts));
}

void TextStorageBuffer::adoptText(QString text)
{
    const qsizetype length = text.size();
    // Nothing to do for a string made for the storage (a file's decoded text, a Replace All's
    // new text): a large text is then never copied, and never held twice. (QString::reserve
    // would copy one whose capacity is exactly what it asks for.)
    const qsizetype wanted = length + roomToGrow(length);
    if (!text.isDetached() || text.capacity() < wanted)
        text.reserve(wanted);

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
    moveLineStarts(replacements);
    if (!replaceInPlace(replacements)) {
        QString result = replaced(length(), replacements, [this](qsizetype from, qsizetype count, char16_t *out) {
            m_text.copyTo(from, count, out);
        });
        adoptText(std::move(result));
    }
}

bool TextStorageBuffer::replaceInPlace(const TextReplacements &replacements)
{
    const qsizetype oldLength = length();
    const qsizetype newLength = oldLength + replacements.changeInLength();
    if (qMax(oldLength, newLength) > m_text.capacity())
        return false;
    char16_t *units = m_text.contiguousForWriting();
    const auto change = [&replacements](qsizetype index) {
        return replacements.text(index).size() - replacements.range(index).length;
    };
    const auto moveKept = [units](qsizetype from, qsizetype to, qsizetype shift) {
        if (shift != 0 && to > from)
            std::memmove(units + from + shift, units + from, size_t(to - from) * sizeof(char16_t));
    };
    // The kept text between replacements keeps its order, so what moves towards the start,
    // moved from the first on, and what moves towards the end, from the last back, never
    // overwrites kept text not yet moved; the new texts go in once all has moved.
    qsizetype shift = 0;
    qsizetype kept = 0;
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const TextRange range = replacements.range(index);
        if (shift < 0)
            moveKept(kept, range.location, shift);
        shift += change(index);
        kept = range.end();
    }
    if (shift < 0)
        moveKept(kept, oldLength, shift);
    qsizetype keptEnd = oldLength;
    for (qsizetype index = replacements.count() - 1; index >= 0; --index) {
        const TextRange range = replacements.range(index);
        if (shift > 0)
            moveKept(range.end(), keptEnd, shift);
        shift -= change(index);
        keptEnd = range.location;
    }
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const QStringView text = replacements.text(index);
        std::copy(text.utf16(), text.utf16() + text.size(), units + replacements.range(index).location + shift);
        shift += change(index);
    }
    m_text.resizeInPlace(newLength);
    return true;
}

void TextStorageBuffer::moveLineStarts(const TextReplacements &replacements)
{
    // The starts inside a replaced range (after its first unit, up to its end) were those of
    // the line breaks it held. Where no break goes and none comes, as in a Replace All of a
    // word, every start moves where it lies; else the starts are merged with the new texts'
    // breaks into a new table. The text is read for neither.
    qsizetype inserted = 0;
    TextLineBreaks::forEach(replacements.texts(), 0, [&inserted](qsizetype) { ++inserted; });
    const qsizetype count = replacements.count();
    bool removes = false;
    if (inserted == 0) {
        qsizetype index = 0;
        m_lines.forEach([&](qsizetype start) {
            while (index < count && replacements.range(index).end() < start)
                ++index;
            removes = removes || (index < count && replacements.range(index).location < start);
        });
    }
    qsizetype index = 0;
    qsizetype shift = 0;
    if (inserted == 0 && !removes) {
        m_lines.moveEach([&](qsizetype start) {
            for (; index < count && replacements.range(index).location < start; ++index)
                shift += replacements.text(index).size() - replacements.range(index).length;
            return start + shift;
        });
        return;
    }
    std::vector<qsizetype> starts;
    starts.reserve(size_t(TextStoragePartition::capacityFor(lineCount() + inserted)));
    const auto passReplacement = [&] {
        const qsizetype newLocation = replacements.range(index).location + shift;
        TextLineBreaks::forEach(replacements.text(index), newLocation,
                                [&starts](qsizetype found) { starts.push_back(found + 1); });
        shift += replacements.text(index).size() - replacements.range(index).length;
        ++index;
    };
    m_lines.forEach([&](qsizetype start) {
        while (index < count && replacements.range(index).end() < start)
            passReplacement();
        if (start == 0 || index == count || replacements.range(index).location >= start)
            starts.push_back(start + shift);
    });
    while (index < count)
        passReplacement();
    m_lines.assign(std::move(starts));
}

QString TextStorageBuffer::replaced(qsizetype length, const TextReplacements &replacements,
                                    const std::function<void(qsizetype, qsizetype, char16_t *)> &copyKept)
{
    const qsizetype newLength = length + replacements.changeInLength();
    QString result;
    // Room for the text as long as it was, too: the undo of a Replace All that shrank it then
    // grows it back where it lies.
    result.reserve(newLength + qMax(roomToGrow(newLength), -replacements.changeInLength()));
    result.resize(newLength);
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
