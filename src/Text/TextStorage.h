#pragma once

#include "Platform/TextRange.h"
#include "Text/TextAttributes.h"
#include "Text/TextReplacementResult.h"
#include "Text/TextReplacements.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct TextStorageError {
    QString message;
};

enum class TextEditKind : unsigned {
    characters = 1,
    attributes = 2,
};
Q_DECLARE_FLAGS(TextEditMask, TextEditKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextEditMask)

// What one editing batch changed, reported once the batch ends.
struct TextEditInfo {
    TextEditMask mask;
    // The changed range, in the text as it is after the batch.
    TextRange editedRange;
    // New length minus old length.
    qsizetype changeInLength = 0;
    // When the batch's characters changed by one call of many replacements (a Replace All, or
    // its undo and redo), those replacements, in the text as it was before: whoever keeps
    // places in the text (bookmarks) maps each through them rather than through the one range
    // that spans them all. Empty for other batches.
    TextReplacements replacements = {};

    friend bool operator==(const TextEditInfo &, const TextEditInfo &) = default;
};

// The one text of a document, shared by every pane that shows it: UTF-16 characters with "\n"
// line breaks, plus attribute runs (token colours, font, style key) over them.
//
// Changes happen in editing batches. `replaceCharacters` and the attribute setters outside
// `beginEditing`/`endEditing` form a batch of their own. When the outermost batch ends the
// storage emits `didProcessEditing` once, with the union of what changed. Observers may change
// attributes from that signal (a highlighter does) but not characters: a character edit while
// the report runs is refused with an error.
//
// Every range argument is checked: a negative, overflowing or out-of-bounds range is refused with
// an error and changes nothing.
class TextStorage : public QObject {
    Q_OBJECT

public:
    explicit TextStorage(QObject *parent = nullptr);
    // The text is taken as `setString` takes it.
    explicit TextStorage(QString text, QObject *parent = nullptr);
    ~TextStorage() override;

    // --- Characters ---------------------------------------------------------------------------
    qsizetype length() const;
    // The whole text as one string: O(length), for saving and tests, not for every keystroke.
    QString string() const;
    // The whole text as one view into the storage, valid until the storage next changes: what
    // a search of a long text reads instead of a copy. The text is gathered in one piece first,
    // which moves the part after the last edit (not while `enumerateChunks` visits).
    QStringView contiguousText() const;
    [[nodiscard]] std::expected<QString, TextStorageError> substring(TextRange range) const;
    // The code unit at `offset`, or a null QChar outside the text.
    QChar characterAt(qsizetype offset) const;
    // Visits the text of `range` in contiguous pieces, in order, without copying the whole
    // text. The visitor answers false to stop early, and must not change the storage (the
    // pieces point into it). An invalid range visits nothing.
    void enumerateChunks(TextRange range,
                         const std::function<bool(QStringView chunk, qsizetype chunkStart)> &visitor) const;

    // Replaces the characters of `range`. The inserted text takes the attributes of the first
    // replaced character, or of the character before the range when nothing is replaced, or
    // none in an empty text.
    [[nodiscard]] std::expected<void, TextStorageError> replaceCharacters(TextRange range, const QString &replacement);
    // Makes every replacement as one batch, with the text, lines, attributes and report that
    // replacing them one at a time from the last would give; many replacements (a Replace All
    // over the whole text) write the text afresh once rather than move it at each. Refused
    // whole when a range does not fit.
    [[nodiscard]] std::expected<void, TextStorageError> replaceCharacters(const TextReplacements &replacements);
    // The same with the text and line starts the replacements make already written by
    // `resultOf` from the text as it is now (a worker that searched it has a view of it): the
    // storage takes them as they are. A result of the wrong length is refused.
    [[nodiscard]] std::expected<void, TextStorageError> replaceCharacters(const TextReplacements &replacements,
                                                                          TextReplacementResult result);
    // What `replacements` make of `text`, for any thread.
    static TextReplacementResult resultOf(QStringView text, const TextReplacements &replacements);
    // The replacements that undo `replacements` once they are made: the range each new text
    // will hold, with the text it replaces now.
    [[nodiscard]] std::expected<TextReplacements, TextStorageError> inverseOf(const TextReplacements &replacements) const;
    // The same, refused too when a range's start or end falls inside a surrogate pair: what an
    // undo step checks before it puts back text, since a history that outlived a wholesale
    // replacement of the text no longer matches it.
    [[nodiscard]] std::expected<TextReplacements, TextStorageError>
    inverseOfWholeCharacters(const TextReplacements &replacements) const;
    // Replaces the whole text (one batch); attributes are cleared. A string that nothing else
    // shares and that has `roomToGrow(its length)` units of capacity to spare becomes the
    // storage's memory as it is: hand a large text over with std::move, not a copy.
    void setString(QString text);
    // The same with the text's line starts found beforehand, off the main thread, by
    // `lineStartsOf`: the storage takes them rather than read the whole text again.
    void setString(QString text, std::vector<qsizetype> lineStarts);
    static std::vector<qsizetype> lineStartsOf(QStringView text);
    // The capacity beyond its length that lets `setString` take a text without copying it.
    static qsizetype roomToGrow(qsizetype length);

    // --- Lines (0-based line numbers; a line ends after its "\n") --------------------------------
    // The number of lines: one more than the number of "\n" characters.
    qsizetype lineCount() const;
    // The offset where `line` starts; -1 for a line that does not exist.
    qsizetype lineStart(qsizetype line) const;
    // The starts of lines `first`, `first` + 1, … written into `out`, one for each place in it
    // (those lines must exist): a pass over millions of lines takes them a block at a time
    // instead of looking each up.
    void lineStarts(qsizetype first, std::span<qsizetype> out) const;
    // Calls `visit(line, start, length)` for lines `first` to `last` (which must exist), the length
    // without the "\n" that ends the line, reading the line table a block at a time.
    template <typename Visit>
    void forEachLineSpan(qsizetype first, qsizetype last, Visit &&visit) const;
    // The line that holds `offset` (an offset equal to `length()` is in the last line);
    // -1 outside the text.
    qsizetype lineAt(qsizetype offset) const;
    // The range of `line` without its "\n"; an empty range at 0 for a line that does not exist.
    TextRange lineContentRange(qsizetype line) const;

    // --- Attributes ----------------------------------------------------------------------------
    // These change attributes only: observers see the attributes bit, and no change in length.
    [[nodiscard]] std::expected<void, TextStorageError> setAttributes(TextRange range, const TextAttributes &attributes);
    [[nodiscard]] std::expected<void, TextStorageError> addAttribute(const QString &key, const QVariant &value, TextRange range);
    [[nodiscard]] std::expected<void, TextStorageError> addAttributes(TextRange range, const TextAttributes &attributes);
    [[nodiscard]] std::expected<void, TextStorageError> removeAttribute(const QString &key, TextRange range);

    // The attributes at `offset` (empty outside the text); `effectiveRange`, when given, receives
    // the extent of the run holding the offset.
    TextAttributes attributes(qsizetype offset, TextRange *effectiveRange = nullptr) const;
    QVariant attribute(const QString &key, qsizetype offset, TextRange *effectiveRange = nullptr) const;
    // Visits the attribute runs that overlap `range`, clipped to it, in order; answer false to stop.
    // The visitor must not change the storage; collect the runs first to change them.
    void enumerateAttributeRuns(TextRange range,
                                const std::function<bool(TextRange run, const TextAttributes &attributes)> &visitor) const;

    // --- Batches -------------------------------------------------------------------------------
    void beginEditing();
    void endEditing();
    // Depth of open batches.
    int editingLevel() const;
    // True while `didProcessEditing` observers run.
    bool isProcessingEditing() const;

    // Bytes the storage holds for its text, lines and attributes, by its own accounting.
    qsizetype memoryUsage() const;

Q_SIGNALS:
    // Emitted once per outermost batch that changed anything, after the change.
    void didProcessEditing(const TextEditInfo &info);
    // Emitted before each change of the characters (an edit or a whole new text) that was
    // checked and will happen, and before the characters move to lie in one piece, while they
    // are still in place: whoever reads them off the main thread (a large text hashed on a
    // worker) finishes here.
    void willChangeCharacters();
    // Emitted as the storage starts to go, while its characters are still in place: a reader
    // off the main thread stops here (`destroyed` comes only once they are gone).
    void willBeDestroyed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

template <typename Visit>
void TextStorage::forEachLineSpan(qsizetype first, qsizetype last, Visit &&visit) const
{
    constexpr qsizetype block = 4096;
    std::array<qsizetype, block + 1> starts;
    for (qsizetype from = first; from <= last; from += block) {
        const qsizetype n = std::min(block, last + 1 - from);
        // One start past the block's last line, where there is one, ends that line.
        const bool endsInText = from + n < lineCount();
        lineStarts(from, std::span(starts.data(), size_t(n + (endsInText ? 1 : 0))));
        if (!endsInText)
            starts[size_t(n)] = length() + 1;
        for (qsizetype i = 0; i < n; ++i)
            visit(from + i, starts[size_t(i)], starts[size_t(i) + 1] - starts[size_t(i)] - 1);
    }
}
