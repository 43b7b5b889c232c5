/*
 * Keeps a text, its line starts and its attributes together and reports changes in batches. An
 * edit checks its range, opens a batch, changes the buffer or the attribute runs, notes what
 * changed in one pending record and closes the batch. The outermost endEditing sends that record
 * to the observers, and repeats while they add attribute changes. Character edits also announce
 * themselves before the first change, and are refused while a report is running. Runs hold ids
 * into the attribute table, so the runs, the table and the buffer's length must change in step.
 */
#include "Text/TextStorage.h"

#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"
#include "Platform/ParallelParts.h"
#include "Text/TextStorageAttributeRuns.h"
#include "Text/TextStorageAttributeTable.h"
#include "Text/TextStorageBuffer.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Observers that keep answering a report with more attribute changes would never let the
// storage rest; after this many follow-up reports the rest is dropped with a warning.
constexpr int maxFollowUpReports = 16;

// From this many replacements in one edit the text is written afresh once rather than the
// gap moved to each: a Replace All over the whole text, not a few carets typing.
constexpr qsizetype manyReplacements = 256;

TextStorageError rangeError(TextRange range, qsizetype length)
{
    // Location and length, not the end: a hostile range's end would overflow.
    return TextStorageError{QCoreApplication::translate(
                                "TextStorage", "The range of %1 characters at %2 lies outside the text of %3 characters.")
                                .arg(range.length)
                                .arg(range.location)
                                .arg(length)};
}

TextStorageError processingError()
{
    return TextStorageError{QCoreApplication::translate(
        "TextStorage", "The text can't be changed while its changes are being reported.")};
}

// The replacements that undo `replacements` (ranges checked), the text each range holds now
// copied by `copyReplaced(range, out)`: for many replacements in parts side by side, since each
// one reads a place of its own in what may be a long text (`copyReplaced` may not change
// anything but what it writes).
template <typename Copy>
TextReplacements inverseWith(const TextReplacements &replacements, const Copy &copyReplaced)
{
    // The full length is reserved up front, because the pointers gathered below must survive every
    // later append.
    qsizetype replacedLength = 0;
    for (qsizetype index = 0; index < replacements.count(); ++index)
        replacedLength += replacements.range(index).length;
    TextReplacements inverse;
    inverse.reserve(replacements.count(), replacedLength);
    // Reserved, the texts do not move as they are appended: each part writes its own.
    std::vector<QChar *> outs(size_t(replacements.count()));
    // The inverse is written in the coordinates of the text after the edit. When {2, 3} gives way
    // to 5 units and {10, 1} to none, the inverse ranges are {2, 5} and {12, 0}, the second moved
    // by the 2 units gained before it.
    qsizetype shift = 0;
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const TextRange range = replacements.range(index);
        const qsizetype newLength = replacements.text(index).size();
        outs[size_t(index)] = inverse.appendUninitialized(TextRange{range.location + shift, newLength}, range.length);
        shift += newLength - range.length;
    }
    const int parts = ParallelParts::count(replacements.count() * qsizetype(256));
    ParallelParts::run(parts, [&](int part) {
        // A part ends at the index where the next begins, so no replacement is missed or copied
        // twice: 10 replacements in 3 parts run 0 to 3, 3 to 6 and 6 to 10.
        const qsizetype first = replacements.count() * part / parts;
        const qsizetype last = replacements.count() * (part + 1) / parts;
        for (qsizetype index = first; index < last; ++index)
            copyReplaced(replacements.range(index), outs[size_t(index)]);
    });
    return inverse;
}

// Where an offset of the text before a replacement of `range` by `insertedLength` characters
// lies in the text after it. An offset inside the replaced characters has no true image; the
// caller unites the result with the inserted range, so either end of it serves.
qsizetype mapOffset(qsizetype offset, TextRange range, qsizetype insertedLength)
{
    // For {5, 3} replaced by 10 characters, offset 5 stays, 8 becomes 15 and 6 falls back to 5.
    // This test comes first, so an offset right at an insertion stays before the inserted text.
    if (offset <= range.location)
        return offset;
    if (offset >= range.end())
        return offset + insertedLength - range.length;
    return range.location;
}

} // namespace

// The state behind a storage and the steps its edits share. The runs cover the same length as the
// buffer, so a character edit changes both before its batch closes.
struct TextStorage::Impl {
    TextStorageBuffer buffer;
    TextStorageAttributeTable table;
    TextStorageAttributeRuns runs;

    // How many beginEditing calls are still open; reports wait until it is back at zero.
    int editingLevel = 0;
    // True while endEditing sends reports. Character edits are refused then, but attribute changes
    // are taken into `pending` for the next round.
    bool processing = false;

    // What the batch being built changed so far, in the current text's coordinates.
    TextEditInfo pending;
    // Tells an unused `pending` from a real one: its default range must not be united with the
    // first edit's range.
    bool hasPending = false;

    // Folds one edit into the batch. The earlier range is first moved to where it lies after this
    // edit, then united with the new one: with {10, 5} pending, inserting 3 characters at 2 moves
    // it to {13, 5}, and the union runs from 2 to 18. Edits must therefore be noted in the order
    // they are made.
    void noteEdit(TextEditKind kind, TextRange oldRange, qsizetype insertedLength)
    {
        const TextRange newRange{oldRange.location, insertedLength};
        // A list of replacements can describe only one character edit, so a further one drops it.
        // replaceAll sets its own list after this call.
        if (kind == TextEditKind::characters)
            pending.replacements = TextReplacements();
        pending.mask |= kind;
        pending.changeInLength += insertedLength - oldRange.length;
        if (!hasPending) {
            pending.editedRange = newRange;
            hasPending = true;
            return;
        }
        const TextRange previous = pending.editedRange;
        const qsizetype start = mapOffset(previous.location, oldRange, insertedLength);
        const qsizetype end = mapOffset(previous.end(), oldRange, insertedLength);
        pending.editedRange = TextRange::fromBounds(qMin(start, newRange.location), qMax(end, newRange.end()));
    }

    // The path shared by the attribute setters. It does not look at `processing`: an observer may
    // change attributes during a report, and the change is sent in the next round. An empty range
    // succeeds without a report.
    template <typename Change>
    std::expected<void, TextStorageError> changeAttributes(TextStorage &storage, TextRange range, const Change &change)
    {
        if (!range.fitsIn(buffer.length()))
            return std::unexpected(rangeError(range, buffer.length()));
        if (range.isEmpty())
            return {};
        storage.beginEditing();
        change(runs, table);
        noteEdit(TextEditKind::attributes, range, range.length);
        storage.endEditing();
        return {};
    }

    // Makes all replacements as one batch with one report. `result`, when given, is the finished
    // text, which is taken over instead of being built here.
    std::expected<void, TextStorageError> replaceAll(TextStorage &storage, const TextReplacements &replacements,
                                                     std::optional<TextReplacementResult> result)
    {
        MainThread::assertCurrent(Q_FUNC_INFO);
        if (processing)
            return std::unexpected(processingError());
        // An empty list always fits, so there is a last replacement to name in the error.
        if (!replacements.fitsIn(buffer.length()))
            return std::unexpected(rangeError(replacements.range(replacements.count() - 1), buffer.length()));
        // What an edit reports runs from the first replacement that changes anything to the last.
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype index = 0; index < replacements.count(); ++index) {
            if (replacements.range(index).isEmpty() && replacements.text(index).isEmpty())
                continue;
            first = first < 0 ? index : first;
            last = index;
        }
        // With nothing to change, neither signal is sent.
        if (first < 0)
            return {};
        // Sent before the buffer is touched, so that whoever reads the characters in place off the
        // main thread can finish first.
        Q_EMIT storage.willChangeCharacters();
        storage.beginEditing();
        // Must be read before noteEdit, which sets both the flag and the mask.
        const bool firstCharacterEdit = !hasPending || !pending.mask.testFlag(TextEditKind::characters);
        if (replacements.count() < manyReplacements && !result) {
            // From the last back, so that each range still means what it meant.
            for (qsizetype index = last; index >= first; --index) {
                const TextRange range = replacements.range(index);
                const QStringView text = replacements.text(index);
                if (range.isEmpty() && text.isEmpty())
                    continue;
                // Read before the buffer and the runs change, while `range` still names the
                // characters being replaced.
                const TextStorageAttributeTable::Id id = inheritedId(range);
                buffer.replace(range, text);
                runs.replace(range, text.size(), id);
                noteEdit(TextEditKind::characters, range, text.size());
            }
        } else {
            // One id for each replacement, empty ones included, so that the indexes match. All are
            // read from the runs before any of them moves.
            std::vector<TextStorageAttributeTable::Id> ids(size_t(replacements.count()));
            for (qsizetype index = 0; index < replacements.count(); ++index)
                ids[size_t(index)] = inheritedId(replacements.range(index));
            runs.replace(replacements, ids);
            // Text and line starts are taken as they come; the result's `undoing` is not used
            // here.
            if (result)
                buffer.reset(std::move(result->text), std::move(result->lineStarts));
            else
                buffer.replace(replacements);
            // The whole stretch is noted as one edit. When {5, 2} gives way to 4 units and {20, 1}
            // to 1, the old range is {5, 16} and the new length 18. Replacements left out at
            // either end are empty and add nothing to the change in length.
            const TextRange changed = TextRange::fromBounds(replacements.range(first).location, replacements.range(last).end());
            noteEdit(TextEditKind::characters, changed, changed.length + replacements.changeInLength());
        }
        // Comes after noteEdit, which clears the list. If the batch already held a character edit,
        // these ranges would not describe the whole change, and the list stays empty.
        if (firstCharacterEdit)
            pending.replacements = replacements;
        storage.endEditing();
        return {};
    }

    // Chooses the attributes that new text takes on: those of the first replaced character, for an
    // insertion those of the character before it, and at the start of the text those of the
    // character after it. An empty text has no character to ask, hence the empty id.
    TextStorageAttributeTable::Id inheritedId(TextRange range) const
    {
        if (buffer.length() == 0)
            return TextStorageAttributeTable::emptyId;
        if (range.length > 0)
            return runs.idAt(range.location);
        if (range.location > 0)
            return runs.idAt(range.location - 1);
        return runs.idAt(0);
    }
};

TextStorage::TextStorage(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
}

TextStorage::TextStorage(QString text, QObject *parent)
    : TextStorage(parent)
{
    const qsizetype length = text.size();
    // The line starts and the length are taken before the text is moved away.
    std::vector<qsizetype> starts = lineStartsOf(text);
    d->buffer.reset(std::move(text), std::move(starts));
    d->runs.reset(length);
}

TextStorage::~TextStorage()
{
    // Sent while the members still exist, so observers can read the text a last time.
    Q_EMIT willBeDestroyed();
}

qsizetype TextStorage::length() const
{
    return d->buffer.length();
}

QString TextStorage::string() const
{
    return d->buffer.text(TextRange{0, d->buffer.length()});
}

QStringView TextStorage::contiguousText() const
{
    // Moving the gap changes where the characters lie, not what they are; but whoever reads
    // them where they lie off the main thread must be done first.
    if (!d->buffer.isContiguous())
        Q_EMIT const_cast<TextStorage *>(this)->willChangeCharacters();
    return d->buffer.contiguousText();
}

std::expected<QString, TextStorageError> TextStorage::substring(TextRange range) const
{
    if (!range.fitsIn(length()))
        return std::unexpected(rangeError(range, length()));
    return d->buffer.text(range);
}

QChar TextStorage::characterAt(qsizetype offset) const
{
    if (offset < 0 || offset >= length())
        return QChar();
    return d->buffer.at(offset);
}

void TextStorage::enumerateChunks(TextRange range,
                                  const std::function<bool(QStringView chunk, qsizetype chunkStart)> &visitor) const
{
    // A range outside the text, or an empty function, visits nothing and reports no error.
    if (!range.fitsIn(length()) || !visitor)
        return;
    d->buffer.chunks(range, visitor);
}

std::expected<void, TextStorageError> TextStorage::replaceCharacters(TextRange range, const QString &replacement)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    if (d->processing)
        return std::unexpected(processingError());
    if (!range.fitsIn(length()))
        return std::unexpected(rangeError(range, length()));
    // The checks come before the signals, so a refused or empty edit is not announced.
    if (range.isEmpty() && replacement.isEmpty())
        return {};
    Q_EMIT willChangeCharacters();
    beginEditing();
    // Asks for the length and the runs as they are before the edit, so it must come before both
    // replace calls.
    const TextStorageAttributeTable::Id id = d->inheritedId(range);
    d->buffer.replace(range, replacement);
    d->runs.replace(range, replacement.size(), id);
    d->noteEdit(TextEditKind::characters, range, replacement.size());
    endEditing();
    return {};
}

std::expected<void, TextStorageError> TextStorage::replaceCharacters(const TextReplacements &replacements)
{
    return d->replaceAll(*this, replacements, std::nullopt);
}

std::expected<void, TextStorageError> TextStorage::replaceCharacters(const TextReplacements &replacements,
                                                                     TextReplacementResult result)
{
    // Only the lengths are compared: 100 characters with a change of 5 need a result of 105. The
    // caller must make the result from the text as it stands now.
    if (result.text.size() != length() + replacements.changeInLength())
        return std::unexpected(TextStorageError{QCoreApplication::translate(
            "TextStorage", "The replaced text does not fit the text as it is now.")});
    return d->replaceAll(*this, replacements, std::move(result));
}

// Works only on the view and the replacements, not on a storage's state, so it can run on another
// thread while the view stays valid. The ranges are not checked here and must fit `text`.
TextReplacementResult TextStorage::resultOf(QStringView text, const TextReplacements &replacements)
{
    TextReplacementResult result;
    result.text = TextStorageBuffer::replaced(text.size(), replacements, [text](qsizetype from, qsizetype count, char16_t *out) {
        std::copy(text.utf16() + from, text.utf16() + from + count, out);
    });
    result.lineStarts = lineStartsOf(result.text);
    // The undo texts come from the text before the replacements, and their ranges refer to the
    // result.
    result.undoing = inverseWith(replacements, [text](TextRange range, QChar *out) {
        std::copy(text.begin() + range.location, text.begin() + range.end(), out);
    });
    return result;
}

// Must be asked before the replacements are made, since it copies the characters they are about to
// remove.
std::expected<TextReplacements, TextStorageError> TextStorage::inverseOf(const TextReplacements &replacements) const
{
    if (!replacements.fitsIn(length()))
        return std::unexpected(rangeError(replacements.range(replacements.count() - 1), length()));
    return inverseWith(replacements, [this](TextRange range, QChar *out) { d->buffer.copy(range, out); });
}

std::expected<TextReplacements, TextStorageError> TextStorage::inverseOfWholeCharacters(const TextReplacements &replacements) const
{
    if (!replacements.fitsIn(length()))
        return std::unexpected(rangeError(replacements.range(replacements.count() - 1), length()));
    const TextStorageBuffer &buffer = d->buffer;
    // True when `offset` falls between the two halves of a surrogate pair. The start and end of
    // the text can't split one, and leaving them out keeps both reads inside the buffer.
    const auto splitsPair = [&buffer](qsizetype offset) {
        return offset > 0 && offset < buffer.length() && buffer.at(offset - 1).isHighSurrogate()
            && buffer.at(offset).isLowSurrogate();
    };
    // Checked as each range is read, so that each place in a long text is visited once.
    std::atomic<qsizetype> split = -1;
    TextReplacements inverse = inverseWith(replacements, [&](TextRange range, QChar *out) {
        // Several parts may store at once, hence the atomic. Any one of the split ranges serves
        // for the message, so the order of the stores does not matter.
        if (splitsPair(range.location) || splitsPair(range.end()))
            split.store(range.location, std::memory_order_relaxed);
        buffer.copy(range, out);
    });
    // Range locations are never negative here, so -1 still means that no split was found.
    if (split >= 0)
        return std::unexpected(TextStorageError{
            QCoreApplication::translate("TextStorage", "The range at %1 splits a character in two.")
                .arg(split.load())});
    return inverse;
}

qsizetype TextStorage::roomToGrow(qsizetype length)
{
    return TextStorageBuffer::roomToGrow(length);
}

void TextStorage::setString(QString text)
{
    std::vector<qsizetype> starts = lineStartsOf(text);
    setString(std::move(text), std::move(starts));
}

void TextStorage::setString(QString text, std::vector<qsizetype> lineStarts)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    // There is no error to return, so the refusal is logged and the text stays as it was.
    if (d->processing) {
        qCWarning(lcText, "TextStorage::setString refused while changes are being reported");
        return;
    }
    Q_EMIT willChangeCharacters();
    beginEditing();
    // The old range and the new length are both read before the reset replaces the buffer's text
    // and moves `text` away.
    const TextRange whole{0, length()};
    const qsizetype newLength = text.size();
    d->buffer.reset(std::move(text), std::move(lineStarts));
    // Clearing the table takes away what the old ids stood for, so the runs must be reset before
    // anyone reads attributes again.
    d->table.clear();
    d->runs.reset(newLength);
    d->noteEdit(TextEditKind::characters, whole, newLength);
    endEditing();
}

std::vector<qsizetype> TextStorage::lineStartsOf(QStringView text)
{
    return TextStorageBuffer::lineStartsOf(text);
}

qsizetype TextStorage::lineCount() const
{
    return d->buffer.lineCount();
}

qsizetype TextStorage::lineStart(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    return d->buffer.lineStart(line);
}

void TextStorage::lineStarts(qsizetype first, std::span<qsizetype> out) const
{
    // The caller must ask for existing lines only; a release build does not check this.
    Q_ASSERT(first >= 0 && first + qsizetype(out.size()) <= lineCount());
    d->buffer.lineStarts(first, out);
}

qsizetype TextStorage::lineAt(qsizetype offset) const
{
    // The end of the text is a valid offset here, unlike in characterAt, since a caret can stand
    // after the last character.
    if (offset < 0 || offset > length())
        return -1;
    return d->buffer.lineAt(offset);
}

TextRange TextStorage::lineContentRange(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return TextRange{};
    const qsizetype start = d->buffer.lineStart(line);
    // The line break is left out, and the last line runs to the end of the text. In "ab\ncd" the
    // lines start at 0 and 3, which gives {0, 2} and {3, 2}.
    const qsizetype end = line + 1 < lineCount() ? d->buffer.lineStart(line + 1) - 1 : length();
    return TextRange{start, end - start};
}

std::expected<void, TextStorageError> TextStorage::setAttributes(TextRange range, const TextAttributes &attributes)
{
    return d->changeAttributes(*this, range, [&](TextStorageAttributeRuns &runs, TextStorageAttributeTable &table) {
        // One id covers the whole range, replacing whatever the runs inside it held.
        runs.set(range, table.intern(attributes));
    });
}

std::expected<void, TextStorageError> TextStorage::addAttribute(const QString &key, const QVariant &value, TextRange range)
{
    return d->changeAttributes(*this, range, [&](TextStorageAttributeRuns &runs, TextStorageAttributeTable &table) {
        // Each run's id is exchanged for one that also has this value, so runs that differ in
        // other keys stay apart.
        runs.transform(range, [&](TextStorageAttributeTable::Id id) { return table.withValue(id, key, value); });
    });
}

std::expected<void, TextStorageError> TextStorage::addAttributes(TextRange range, const TextAttributes &attributes)
{
    return d->changeAttributes(*this, range, [&](TextStorageAttributeRuns &runs, TextStorageAttributeTable &table) {
        runs.transform(range, [&](TextStorageAttributeTable::Id id) { return table.merged(id, attributes); });
    });
}

std::expected<void, TextStorageError> TextStorage::removeAttribute(const QString &key, TextRange range)
{
    // An invalid QVariant stands for removal, which so shares the checks and the report of
    // addAttribute.
    return addAttribute(key, QVariant(), range);
}

TextAttributes TextStorage::attributes(qsizetype offset, TextRange *effectiveRange) const
{
    // The end of the text has no character and so no attributes; the effective range is then
    // cleared rather than left as the caller had it.
    if (offset < 0 || offset >= length()) {
        if (effectiveRange)
            *effectiveRange = TextRange{};
        return {};
    }
    return d->table.attributes(d->runs.idAt(offset, effectiveRange));
}

QVariant TextStorage::attribute(const QString &key, qsizetype offset, TextRange *effectiveRange) const
{
    // The effective range is that of the whole attribute run. It may end where another key changes
    // although `key` keeps its value.
    return attributes(offset, effectiveRange).value(key);
}

void TextStorage::enumerateAttributeRuns(
    TextRange range, const std::function<bool(TextRange run, const TextAttributes &attributes)> &visitor) const
{
    if (!range.fitsIn(length()) || !visitor)
        return;
    const TextStorageAttributeTable &table = d->table;
    d->runs.enumerate(range, [&](TextRange run, TextStorageAttributeTable::Id id) {
        // A copy (one reference count) stays valid even if the visitor interns new attributes.
        const TextAttributes attributes = table.attributes(id);
        return visitor(run, attributes);
    });
}

void TextStorage::beginEditing()
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    // Calls nest, and each needs its endEditing: one left open holds back every later report.
    ++d->editingLevel;
}

void TextStorage::endEditing()
{
    if (d->editingLevel == 0) {
        qCWarning(lcText, "TextStorage::endEditing without a matching beginEditing");
        return;
    }
    // Inside a report an observer's own batch ends here, and the loop already running below picks
    // up what it left pending.
    if (--d->editingLevel > 0 || d->processing)
        return;
    // Attribute changes that observers make while a report runs are reported next, so every
    // observer hears of them whatever its place in the signal's order.
    d->processing = true;
    // Rounds 0 to 16 are sent, which is the first report and 16 follow-ups; the next round drops
    // what is left.
    for (int round = 0; d->hasPending; ++round) {
        if (round > maxFollowUpReports) {
            qCWarning(lcText, "TextStorage: observers keep changing attributes; further reports dropped");
            d->pending = TextEditInfo{};
            d->hasPending = false;
            break;
        }
        // Taken out and cleared before the signal, because observers write their own changes into
        // `pending` while it runs.
        const TextEditInfo info = d->pending;
        d->pending = TextEditInfo{};
        d->hasPending = false;
        Q_EMIT didProcessEditing(info);
        // An observer left a batch open. Its changes stay pending and are reported when that batch
        // ends.
        if (d->editingLevel > 0)
            break;
    }
    d->processing = false;
    // Compaction gives ids new numbers, so it waits until no batch is open. The ids in use are
    // marked first, then the table is compacted, and the runs take over the new numbers straight
    // away; otherwise they would point at the wrong attributes.
    if (d->editingLevel == 0 && d->table.wantsCompaction()) {
        std::vector<bool> used(size_t(d->table.size()), false);
        d->runs.markUsedIds(used);
        d->runs.renumberIds(d->table.compact(used));
    }
}

int TextStorage::editingLevel() const
{
    return d->editingLevel;
}

bool TextStorage::isProcessingEditing() const
{
    return d->processing;
}

qsizetype TextStorage::memoryUsage() const
{
    return qsizetype(sizeof(Impl)) + d->buffer.memoryUsage() + d->runs.memoryUsage() + d->table.memoryUsage();
}
