#pragma once

#include "Core/Documents/BackgroundTextHash.h"
#include "Core/Documents/BufferEdit.h"
#include "Core/Documents/DocumentHighlighting.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/LoadedFile.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/SavedTextFile.h"
#include "Core/TextFiles/TextFileError.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BackgroundFileRead;
class BackgroundSave;

// One open text buffer: the text of a file, an untitled text or a plug-in's read-only text,
// with everything that belongs to the buffer rather than to a view of it. Every pane that
// shows the document has its own editor session over the one text storage, so all panes share
// the text, the undo history, the dirty state and the bookmarks. Main thread only.
//
// `willChange` is sent before every assignment of a published property, also of the value
// already held (`isDirty` excepted: the dirty test announces only real changes); the property's
// own change signal follows once the value is stored.
//
// Every character edit of the storage, whoever makes it, bumps `editRevision`, is journalled
// for the backup of unsaved text, and moves the line index, the highlighter's line states and
// the bookmarks along with the text.
class EditorDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QUrl> url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(std::optional<QString> customName READ customName WRITE setCustomName NOTIFY customNameChanged)
    Q_PROPERTY(LanguageDefinition language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(TextEncoding encoding READ encoding WRITE setEncoding NOTIFY encodingChanged)
    Q_PROPERTY(LineEnding lineEnding READ lineEnding WRITE setLineEnding NOTIFY lineEndingChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly WRITE setReadOnly NOTIFY isReadOnlyChanged)
    Q_PROPERTY(bool overwriteMode READ overwriteMode WRITE setOverwriteMode NOTIFY overwriteModeChanged)
    Q_PROPERTY(QSet<qint64> bookmarkOffsets READ bookmarkOffsets WRITE setBookmarkOffsets NOTIFY
                   bookmarkOffsetsChanged)

public:
    // The journal's bounds: it stays small in memory, and appending it to a backup stays
    // cheaper than writing a large text again.
    static constexpr qsizetype journalEditLimit = 4096;
    static constexpr qint64 journalUnitLimit = 65'536;
    // The dirty test hashes a text of up to this many units at once. A longer one that has the
    // saved length counts as changed until typing pauses for `deferredHashDelay` milliseconds
    // and its hash settles the question, so no keystroke waits for a large text to be hashed.
    static constexpr qint64 immediateHashLimit = 1 << 20;
    static constexpr int deferredHashDelay = 250;

    using SessionConfigurator = std::function<void(DocumentSession &session)>;

    // Without `language`, the registry's plain text. A virtual origin makes the buffer
    // read-only. The window numbers its untitled buffers; a file's document takes 1.
    EditorDocument(const QUuid &id, qint64 untitledNumber, const std::optional<LanguageDefinition> &language,
                   const DocumentOrigin &origin, QObject *parent = nullptr);
    // A clean, editable document holding a file's text as it was read from `url`. Loading the
    // text is the document's first edit. A file handed over with std::move gives its text's
    // memory to the storage rather than a copy.
    EditorDocument(const QUuid &id, const QUrl &url, LoadedFile file,
                   const std::optional<LanguageDefinition> &language = std::nullopt, QObject *parent = nullptr);
    ~EditorDocument() override;

    // --- Identity and names ---------------------------------------------------------------
    const QUuid &id() const { return m_id; }
    qint64 untitledNumber() const { return m_untitledNumber; }
    const DocumentOrigin &origin() const { return m_origin; }

    const std::optional<QUrl> &url() const { return m_url; }
    void setUrl(const std::optional<QUrl> &url);
    // The name of a buffer without a file: a plug-in's name, or one the user gave.
    const std::optional<QString> &customName() const { return m_customName; }
    void setCustomName(const std::optional<QString> &customName);

    // No file behind the buffer (virtual buffers count).
    bool isUntitled() const { return !m_url.has_value(); }
    // The file's name, else the custom name, else "new " and the untitled number.
    QString displayName() const;
    // The file's path, else `displayName()`.
    QString fullPath() const;

    // --- Language, encoding, line ending --------------------------------------------------
    const LanguageDefinition &language() const { return m_language; }
    // The highlighter follows, made now if the document has none yet, and every pane is
    // coloured again.
    void setLanguage(const LanguageDefinition &language);
    // What the next save writes; a choice that differs from the saved one makes the buffer
    // dirty, since the file on disk does not have it yet.
    const TextEncoding &encoding() const { return m_encoding; }
    void setEncoding(const TextEncoding &encoding);
    LineEnding lineEnding() const { return m_lineEnding; }
    void setLineEnding(LineEnding lineEnding);

    // --- Dirty state and editability ------------------------------------------------------
    bool isDirty() const { return m_isDirty; }
    // Whether a large text's dirty state still waits for typing to pause before its hash
    // settles it.
    bool isDirtyStateDeferred() const { return m_deferredHash.isActive(); }
    // Compares text, encoding and line ending with the saved state. The pane calls it after
    // every text change, the window after putting restored text into the buffer.
    void refreshDirtyState();
    // The text, encoding and line ending as they stand are what the file (or the plug-in)
    // holds now: the buffer is clean.
    void recordSavedState();

    bool isReadOnly() const { return m_isReadOnly; }
    void setReadOnly(bool isReadOnly);

    // The file's modification date as last read. Outside changes are measured against the
    // whole state read with it (size and identity too): a caller that keeps the buffer's
    // version over a changed file calls `acknowledgeExternalChanges()` rather than moving
    // this date, which would itself read as a change.
    const std::optional<QDateTime> &fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const std::optional<QDateTime> &date) { m_fileModificationDate = date; }

    // --- Typing mode, the same in every pane ---------------------------------------------
    // (The caret and the selection are each pane's own: its editor session's.)
    bool overwriteMode() const { return m_overwriteMode; }
    void setOverwriteMode(bool overwriteMode);

    // --- Text, undo, lines, highlighting --------------------------------------------------
    TextStorage &textStorage() { return m_textStorage; }
    const TextStorage &textStorage() const { return m_textStorage; }
    UndoManager &documentUndoManager() { return m_undoManager; }
    LineIndex &lineIndex() { return m_lineIndex; }
    // Made on first use; none while no highlighter factory is installed.
    DocumentHighlighting *highlighter();

    // --- Edit journal ---------------------------------------------------------------------
    // The number of character edits the storage has processed; it only grows.
    qint64 editRevision() const { return m_editRevision; }
    // The revision of the last character edit that began within the first `headLength` units.
    // What reads only the start of a large text (the symbol list) need not read it again after
    // edits further down.
    static constexpr qsizetype headLength = 2'000'000;
    qint64 headEditRevision() const { return m_headEditRevision; }
    // The journalled edits after `revision`, oldest first; none when the journal cannot bridge
    // from there (it restarted since, or the document never stood at that revision).
    std::optional<QList<BufferEdit>> editsSince(qint64 revision) const;

    // --- Bookmarks ------------------------------------------------------------------------
    // The start offsets of bookmarked lines, as they were when set and moved by edits since.
    const QSet<qint64> &bookmarkOffsets() const { return m_bookmarkOffsets; }
    void setBookmarkOffsets(const QSet<qint64> &offsets);
    // The 1-based lines that carry a bookmark, distinct and ascending.
    QList<qint64> bookmarkedLines();
    // The bookmarks become exactly the existing lines among `lines`.
    void setBookmarkedLines(const QList<qint64> &lines);

    // Puts text backed up in an earlier run in place of the buffer's whole text. Whether that
    // leaves the buffer dirty follows from its saved state; every pane lays out afresh.
    void restoreText(const QString &text);

    // --- Virtual buffers (no effect on an editable buffer) --------------------------------
    // The plug-in's new text becomes the whole text and the saved state.
    void replaceVirtualText(const QString &text);
    void updateVirtualSource(const VirtualSource &source);

    // --- File operations (EditorDocumentFiles.cpp) -----------------------------------------
    // A clean document holding the file's text, its language picked by the file's name and,
    // when the name says plain text or nothing, by a "#!" first line. A file that exists and
    // may not be written opens read-only.
    [[nodiscard]] static std::expected<std::unique_ptr<EditorDocument>, TextFileError> open(const QUrl &url, const QUuid &id);
    // What identifies a file's state on disk.
    struct DiskStamp {
        qint64 modifiedNanoseconds = 0;
        qint64 size = 0;
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const DiskStamp &, const DiskStamp &) = default;
    };
    static std::optional<DiskStamp> readDiskStamp(const QString &path, bool *gone = nullptr);
    // The same over what `TextFileIO::load` read of the file, perhaps on another thread, with
    // the file's stamp as it was before the read: a write in between then shows as a change.
    // `lineStarts`, when given, are the text's (TextStorage::lineStartsOf).
    [[nodiscard]] static std::expected<std::unique_ptr<EditorDocument>, TextFileError>
    open(const QUrl &url, const QUuid &id, std::expected<LoadedFile, TextFileError> loaded,
         const std::optional<DiskStamp> &stampBeforeRead, std::vector<qsizetype> lineStarts = {});
    // A document for the file at `url` that shows at once, empty and not editable, while a
    // worker reads and decodes the file. Its text then arrives as `open`'s does, with the stamp
    // taken before the read, or `loadFailed` tells why it cannot. Destroying the document gives
    // the read up.
    [[nodiscard]] static std::unique_ptr<EditorDocument> openInBackground(const QUrl &url, const QUuid &id);
    // Its file is still being read: it holds no text yet and cannot be edited or saved.
    bool isLoading() const { return m_loading != nullptr; }
    // How much of the file has been read while loading, from 0 to 1; decoding follows 1.
    double loadProgress() const;
    // Runs `work` once the text is in: at once when it is, else when loading brings it; never
    // when loading fails or the document goes first.
    void whenLoaded(std::function<void()> work);
    // Neither read-only nor waiting for its text.
    bool isEditable() const { return !m_isReadOnly && !isLoading(); }
    // Writes the buffer to `to`, or to its own file without one, in its encoding and line
    // ending. When the preference asks, the written text is trimmed, and after the write the
    // buffer is trimmed too (one undo step). A new name brings the language of that name; a
    // plug-in's buffer becomes an ordinary file buffer. Nothing changes on failure, not even
    // the trimming. A save that carries a warning has succeeded all the same.
    [[nodiscard]] std::expected<SavedTextFile, TextFileError> save(const std::optional<QUrl> &to = std::nullopt);
    using SaveDone = std::function<void(const std::expected<SavedTextFile, TextFileError> &saved)>;
    // `save`, with the text as it stands now written on a worker while editing goes on: what is
    // typed meanwhile stays unsaved, and the buffer dirty. `done` comes on the main thread once
    // the file holds the text or the save failed (at once for a save refused before it begins);
    // never when the document goes first, though the write still ends. A save that trims
    // trailing space changes the buffer as it writes, so it is made as `save` makes it. The
    // workers read the text where it lies; an edit that comes before they are done with it
    // (they encode it, the write takes longer) waits for them.
    void saveInBackground(const std::optional<QUrl> &to, SaveDone done);
    // A save begun with `saveInBackground` has not finished yet.
    bool isSaving() const { return !m_savesUnderWay.empty(); }
    // The file's current text, encoding and line ending replace the buffer's; panes keep
    // selections that still fit. The undo history goes: its steps describe the old text.
    [[nodiscard]] std::expected<void, TextFileError> reloadFromDisk();
    // Reads the file again in `as`. Unsaved changes would be lost, so a dirty buffer is
    // refused unless the caller asked the user and passes `discardingChanges`. Without a file
    // only the encoding of the next save changes.
    [[nodiscard]] std::expected<void, TextFileError> reinterpret(const TextEncoding &as, bool discardingChanges = false);
    // The file now lives at `to`: name, language by name, read-only flag and disk state follow;
    // text and dirty state stay.
    void fileMoved(const QUrl &to);
    // Whether the file on disk is not the one last read or written: another modification date
    // (later or earlier), size or file identity, or the file gone.
    bool hasExternalChanges() const;
    // The user keeps the buffer's version: the file as it is now is what later changes are
    // measured against, so the same change is not reported again.
    void acknowledgeExternalChanges();
    // Removes spaces and tabs at the ends of lines as one undoable edit through a pane.
    void trimTrailingWhitespace();

    // --- Sessions (one per pane that shows the document) ----------------------------------
    // In the order they were made.
    const std::vector<std::unique_ptr<DocumentSession>> &sessions() const { return m_sessions; }
    // The session in `in`, made (and handed to `configureSession`) when the pane has none.
    // None only while no session factory is installed.
    DocumentSession *session(const QUuid &in);
    // The session of pane `from` moves to pane `to`, replacing any session already there.
    void moveSession(const QUuid &from, const QUuid &to);
    void discardSession(const QUuid &in);
    // Every pane lets the user edit exactly when the buffer is not read-only.
    void applyEditability();
    // The pane of a session through which the buffer is edited while no pane shows it.
    const QUuid &unplacedPaneID() const { return m_unplacedPaneID; }
    // Called with every session the document makes; the window gives them its pane state.
    const SessionConfigurator &configureSession() const { return m_configureSession; }
    void setConfigureSession(SessionConfigurator configure) { m_configureSession = std::move(configure); }

signals:
    void willChange();
    void urlChanged();
    void customNameChanged();
    void languageChanged();
    void encodingChanged();
    void lineEndingChanged();
    void isDirtyChanged();
    void isReadOnlyChanged();
    void overwriteModeChanged();
    void bookmarkOffsetsChanged();
    // Loading ended: the text is in place, or `loadFailed` came first.
    void loadingChanged();
    void loadProgressed();
    void loadFailed(const TextFileError &error);

private:
    template <typename Field>
    void publish(Field &field, const Field &value, void (EditorDocument::*changed)());

    void textStorageDidProcessEditing(const TextEditInfo &info);
    void journal(TextRange editedRange, qint64 delta);
    void dropJournal();
    void shiftBookmarks(const TextEditInfo &info, qint64 limit);
    // The pane through which an edit of the whole text is made (and undone): the first that
    // shows the document, else one made for no pane. None where no panes can be made.
    DocumentSession *paneForWholeTextEdits();

    // What was read of the file becomes the document's text, encoding, line ending, saved
    // state and disk stamp; its language follows the name or a "#!" first line, and a file that
    // may not be written makes it read-only. `lineStarts` are the text's, found where it was
    // read; without them the storage finds them.
    void takeFile(LoadedFile file, const std::optional<DiskStamp> &stampBeforeRead,
                  std::vector<qsizetype> lineStarts = {});
    void finishLoading();

    // A save on a worker, and the state of the text it writes.
    struct SaveUnderWay {
        std::unique_ptr<BackgroundSave> job;
        QUrl target;
        SaveDone done;
        qint64 revision = 0;
        qint64 length = 0;
        // Units at the start and end of the text that no edit has touched since the save began.
        qint64 unchangedHead = 0;
        qint64 unchangedTail = 0;
        TextEncoding encoding;
        LineEnding lineEnding = LineEnding::lf;
    };
    // Where the text goes, or why it cannot be saved now.
    std::expected<QUrl, TextFileError> saveTarget(const std::optional<QUrl> &to) const;
    // What follows once `target` holds the text: name, language, origin, the saved state (by
    // `recordState`), editability, the file's stamp and the recent files.
    void didWrite(const QUrl &target, const std::function<void()> &recordState);
    void finishSave(BackgroundSave *job);
    // Waits for the saves under way and takes their outcomes, oldest first.
    void finishSavesUnderWay();
    // The text a finished save wrote is the saved state; edits made since keep the buffer dirty.
    void recordWrittenState(const SaveUnderWay &save, std::optional<TextDigest::Blocks> blocks);

    void readModificationDate(const QUrl &url);
    void useDiskStamp(const std::optional<DiskStamp> &stamp);
    // After the whole text was replaced: every pane lays out, measures and reports afresh.
    void refreshPanes();
    // After the language changed: every pane is coloured again.
    void repaintPanes();

    // Clean or dirty when that follows without hashing the text; none when only the hash can
    // tell.
    std::optional<bool> knownCleanliness();
    void settleDirtyState(bool mayDefer);
    void setDirty(bool isDirty);
    // Whether the text, as long as the saved one, is the saved text: the blocks between the
    // unchanged start and end are hashed, so the cost follows the edits, not the text.
    bool matchesSavedText();
    // Narrows the unchanged start and end of the text to what the edit left alone.
    void noteChangedRange(TextRange editedRange);
    // The saved text's block digests, waiting for the worker that makes them if need be.
    const std::optional<TextDigest::Blocks> &savedBlocks();

    const QUuid m_id;
    std::optional<QUrl> m_url;
    std::optional<QString> m_customName;
    LanguageDefinition m_language;
    TextEncoding m_encoding = TextEncoding::utf8();
    LineEnding m_lineEnding = LineEnding::lf;
    bool m_isDirty = false;
    bool m_isReadOnly = false;
    bool m_overwriteMode = false;
    QSet<qint64> m_bookmarkOffsets;

    TextStorage m_textStorage;
    // Reads the storage's own line table: the starts of a long text are held once.
    LineIndex m_lineIndex{m_textStorage};
    UndoManager m_undoManager;
    // After the storage, so it goes first and never outlives the text it follows.
    std::unique_ptr<DocumentHighlighting> m_highlighter;

    std::optional<QDateTime> m_fileModificationDate;
    const qint64 m_untitledNumber;
    DocumentOrigin m_origin;
    std::optional<DiskStamp> m_diskStamp;
    // After the storage, undo manager and highlighter, so that the panes go first.
    std::vector<std::unique_ptr<DocumentSession>> m_sessions;
    const QUuid m_unplacedPaneID = QUuid::createUuid();
    SessionConfigurator m_configureSession;
    // The read of a document opened in the background, until its text is in place.
    std::unique_ptr<BackgroundFileRead> m_loading;
    // Oldest first.
    std::vector<std::unique_ptr<SaveUnderWay>> m_savesUnderWay;

    // The saved state. Encoding and line ending belong to it: a buffer whose text matches the
    // file but that would be written differently is not clean.
    qint64 m_savedLength = 0;
    std::optional<TextDigest::Blocks> m_savedBlocks;
    // Making `m_savedBlocks` from the storage's memory; after the storage, so it goes first.
    BackgroundTextHash m_savedHashJob;
    qint64 m_savedRevision = 0;
    TextEncoding m_savedEncoding = TextEncoding::utf8();
    LineEnding m_savedLineEnding = LineEnding::lf;
    // How many units at the start and at the end of the text no edit has touched since the
    // save: they are the saved text's, and only what lies between them can differ.
    qint64 m_unchangedHead = 0;
    qint64 m_unchangedTail = 0;
    // Whether the text at `m_comparedRevision` was the saved one, so it is not hashed twice.
    bool m_matchedSavedText = false;
    qint64 m_comparedRevision = -1;
    QTimer m_deferredHash;

    qint64 m_editRevision = 0;
    qint64 m_headEditRevision = 0;
    QList<BufferEdit> m_journalledEdits;
    qint64 m_journalledFrom = 0;
    qint64 m_journalledUnits = 0;
};

template <typename Field>
void EditorDocument::publish(Field &field, const Field &value, void (EditorDocument::*changed)())
{
    emit willChange();
    field = value;
    emit(this->*changed)();
}
