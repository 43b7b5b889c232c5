#include "Core/Documents/EditorDocument.h"

#include "Core/Documents/BackgroundFileRead.h"
#include "Core/Documents/BackgroundSave.h"
#include "Core/Documents/TextDigest.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace {

bool holdsText(const TextStorage &storage, QStringView text)
{
    if (storage.length() != text.size())
        return false;
    bool same = true;
    storage.enumerateChunks({0, storage.length()}, [&](QStringView chunk, qsizetype chunkStart) {
        same = chunk == text.sliced(chunkStart, chunk.size());
        return same;
    });
    return same;
}

} // namespace

EditorDocument::EditorDocument(const QUuid &id, qint64 untitledNumber,
                               const std::optional<LanguageDefinition> &language, const DocumentOrigin &origin,
                               QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_language(language ? *language : LanguageRegistry::shared().plainText())
    , m_isReadOnly(origin.isVirtual())
    , m_untitledNumber(untitledNumber)
    , m_origin(origin)
{
    m_savedBlocks = TextDigest::blocksOf(QStringView());
    m_deferredHash.setSingleShot(true);
    m_deferredHash.setInterval(deferredHashDelay);
    connect(&m_deferredHash, &QTimer::timeout, this, [this] { settleDirtyState(false); });
    // The document is the context, so the connection ends with it and a report arriving for a
    // document that is gone reaches nobody.
    connect(&m_textStorage, &TextStorage::didProcessEditing, this, &EditorDocument::textStorageDidProcessEditing);
    // The saved text may still be being hashed, or encoded for a save, where it lies.
    connect(&m_textStorage, &TextStorage::willChangeCharacters, this, [this] {
        savedBlocks();
        for (const std::unique_ptr<SaveUnderWay> &save : m_savesUnderWay)
            save->job->waitUntilTextRead();
    });
}

EditorDocument::EditorDocument(const QUuid &id, const QUrl &url, LoadedFile file,
                               const std::optional<LanguageDefinition> &language, QObject *parent)
    : EditorDocument(id, 1, language, DocumentOrigin::editable(), parent)
{
    m_url = url;
    m_encoding = file.encoding;
    m_lineEnding = file.lineEnding;
    if (!file.text.isEmpty())
        m_textStorage.setString(std::move(file.text));
    recordSavedState();
}

EditorDocument::~EditorDocument()
{
    // The panes go while the text, the undo history and the highlighter they show still exist.
    for (const std::unique_ptr<DocumentSession> &session : m_sessions)
        session->tearDown();
    m_sessions.clear();
}

// --- Identity and names ---------------------------------------------------------------------

void EditorDocument::setUrl(const std::optional<QUrl> &url)
{
    publish(m_url, url, &EditorDocument::urlChanged);
}

void EditorDocument::setCustomName(const std::optional<QString> &customName)
{
    publish(m_customName, customName, &EditorDocument::customNameChanged);
}

QString EditorDocument::displayName() const
{
    if (m_url)
        return m_url->fileName();
    if (m_customName)
        return *m_customName;
    return QStringLiteral("new ") + QString::number(m_untitledNumber);
}

QString EditorDocument::fullPath() const
{
    return m_url ? m_url->path(QUrl::FullyDecoded) : displayName();
}

// --- Language, encoding, line ending ----------------------------------------------------------

void EditorDocument::setLanguage(const LanguageDefinition &language)
{
    publish(m_language, language, &EditorDocument::languageChanged);
    if (DocumentHighlighting *highlighting = highlighter())
        highlighting->update(m_language);
    repaintPanes();
}

void EditorDocument::setEncoding(const TextEncoding &encoding)
{
    publish(m_encoding, encoding, &EditorDocument::encodingChanged);
    refreshDirtyState();
}

void EditorDocument::setLineEnding(LineEnding lineEnding)
{
    publish(m_lineEnding, lineEnding, &EditorDocument::lineEndingChanged);
    refreshDirtyState();
}

DocumentHighlighting *EditorDocument::highlighter()
{
    if (!m_highlighter && DocumentHighlighting::hasFactory())
        m_highlighter = DocumentHighlighting::make(m_language, AppSettings::shared().currentTheme());
    return m_highlighter.get();
}

// --- Dirty state ------------------------------------------------------------------------------

void EditorDocument::refreshDirtyState()
{
    settleDirtyState(true);
}

void EditorDocument::recordSavedState()
{
    m_deferredHash.stop();
    const qint64 length = m_textStorage.length();
    m_savedLength = length;
    m_savedRevision = m_editRevision;
    m_unchangedHead = length;
    m_unchangedTail = length;
    if (length > immediateHashLimit) {
        // A large text is hashed on a worker, where it lies: the first question that needs the
        // digests, or the next change of the characters, waits for them.
        m_savedBlocks.reset();
        m_savedHashJob.start(TextDigest::piecesOf(m_textStorage));
    } else {
        m_savedHashJob.drop();
        m_savedBlocks = TextDigest::blocksOf(TextDigest::piecesOf(m_textStorage));
    }
    m_savedEncoding = m_encoding;
    m_savedLineEnding = m_lineEnding;
    publish(m_isDirty, false, &EditorDocument::isDirtyChanged);
}

const std::optional<TextDigest::Blocks> &EditorDocument::savedBlocks()
{
    if (m_savedHashJob.isPending())
        m_savedBlocks = m_savedHashJob.take();
    return m_savedBlocks;
}

void EditorDocument::noteChangedRange(TextRange editedRange)
{
    const auto narrow = [this, editedRange](qint64 &head, qint64 &tail) {
        head = std::min(head, qint64(editedRange.location));
        tail = std::min(tail, qint64(m_textStorage.length() - editedRange.end()));
    };
    narrow(m_unchangedHead, m_unchangedTail);
    for (const std::unique_ptr<SaveUnderWay> &save : m_savesUnderWay)
        narrow(save->unchangedHead, save->unchangedTail);
}

std::optional<bool> EditorDocument::knownCleanliness()
{
    // A file on disk is written in its encoding and line ending, so another choice is a change
    // to keep; an untitled buffer has no form on disk yet and is judged by its text alone.
    if (!isUntitled() && (m_encoding != m_savedEncoding || m_lineEnding != m_savedLineEnding))
        return false;
    if (m_textStorage.length() != m_savedLength)
        return false;
    // Every character edit counts a revision, so the saved revision means the saved text.
    if (m_editRevision == m_savedRevision)
        return true;
    // The unchanged start and end meet: every unit is the saved text's.
    if (m_unchangedHead + m_unchangedTail >= m_savedLength)
        return true;
    if (m_comparedRevision == m_editRevision)
        return m_matchedSavedText;
    return std::nullopt;
}

void EditorDocument::settleDirtyState(bool mayDefer)
{
    m_deferredHash.stop();
    std::optional<bool> clean = knownCleanliness();
    if (!clean) {
        if (mayDefer && m_textStorage.length() > immediateHashLimit) {
            // Counted as changed until the hash tells: a wrong "dirty" costs a question when
            // the window closes, a wrong "clean" would cost the text.
            setDirty(true);
            m_deferredHash.start();
            return;
        }
        clean = matchesSavedText();
    }
    setDirty(!*clean);
}

void EditorDocument::setDirty(bool isDirty)
{
    if (isDirty != m_isDirty)
        publish(m_isDirty, isDirty, &EditorDocument::isDirtyChanged);
}

bool EditorDocument::matchesSavedText()
{
    const std::optional<TextDigest::Blocks> &saved = savedBlocks();
    const qint64 end = m_textStorage.length() - m_unchangedTail;
    m_matchedSavedText = saved && TextDigest::blocksMatch(m_textStorage, *saved, {m_unchangedHead, end - m_unchangedHead});
    m_comparedRevision = m_editRevision;
    if (m_matchedSavedText) {
        // Known to be the saved text throughout: the next edits are compared from here.
        m_unchangedHead = m_savedLength;
        m_unchangedTail = m_savedLength;
    }
    return m_matchedSavedText;
}

void EditorDocument::setReadOnly(bool isReadOnly)
{
    publish(m_isReadOnly, isReadOnly, &EditorDocument::isReadOnlyChanged);
}

void EditorDocument::setOverwriteMode(bool overwriteMode)
{
    publish(m_overwriteMode, overwriteMode, &EditorDocument::overwriteModeChanged);
}

// --- Edit tracking ----------------------------------------------------------------------------

void EditorDocument::textStorageDidProcessEditing(const TextEditInfo &info)
{
    // Colouring and fonts are not edits.
    if (!(info.mask & TextEditKind::characters))
        return;
    ++m_editRevision;
    noteChangedRange(info.editedRange);
    if (info.editedRange.location < headLength)
        m_headEditRevision = m_editRevision;
    journal(info.editedRange, info.changeInLength);
    if (DocumentHighlighting *highlighting = highlighter())
        highlighting->invalidate(info.editedRange.location, m_textStorage, m_lineIndex);
    shiftBookmarks(info, m_textStorage.length());
}

void EditorDocument::journal(TextRange editedRange, qint64 delta)
{
    const qint64 removed = editedRange.length - delta;
    const bool fits = editedRange.location >= 0 && removed >= 0 && m_journalledEdits.size() < journalEditLimit
        && m_journalledUnits + editedRange.length <= journalUnitLimit;
    std::optional<QString> inserted;
    if (fits) {
        if (auto text = m_textStorage.substring(editedRange))
            inserted = std::move(*text);
    }
    if (!inserted) {
        // The journal restarts after this edit; a backup older than it is written in full once.
        dropJournal();
        return;
    }
    m_journalledEdits.append(BufferEdit{editedRange.location, removed, *inserted, m_editRevision});
    m_journalledUnits += editedRange.length;
}

void EditorDocument::dropJournal()
{
    m_journalledEdits.clear(); // keeps its capacity for the edits to come
    m_journalledUnits = 0;
    m_journalledFrom = m_editRevision;
}

std::optional<QList<BufferEdit>> EditorDocument::editsSince(qint64 revision) const
{
    if (revision == m_editRevision)
        return QList<BufferEdit>{};
    if (revision == m_journalledFrom)
        return m_journalledEdits;
    // The journal holds one edit per revision after `m_journalledFrom`, in order.
    const qint64 index = revision - m_journalledFrom - 1;
    if (index < 0 || index >= m_journalledEdits.size())
        return std::nullopt;
    return m_journalledEdits.sliced(index + 1);
}

// --- Bookmarks --------------------------------------------------------------------------------

void EditorDocument::setBookmarkOffsets(const QSet<qint64> &offsets)
{
    publish(m_bookmarkOffsets, offsets, &EditorDocument::bookmarkOffsetsChanged);
}

void EditorDocument::shiftBookmarks(const TextEditInfo &info, qint64 limit)
{
    if (m_bookmarkOffsets.isEmpty() || (info.changeInLength == 0 && info.replacements.isEmpty()))
        return;
    if (!info.replacements.isEmpty()) {
        // Each bookmark keeps its own line through many replacements, as through one.
        std::vector<qsizetype> offsets(m_bookmarkOffsets.cbegin(), m_bookmarkOffsets.cend());
        std::sort(offsets.begin(), offsets.end());
        info.replacements.mapOffsets(offsets);
        QSet<qint64> mapped;
        for (const qsizetype offset : offsets)
            if (offset >= 0 && offset <= limit)
                mapped.insert(offset);
        setBookmarkOffsets(mapped);
        return;
    }
    const TextRange editedRange = info.editedRange;
    const qint64 delta = info.changeInLength;
    const qint64 location = editedRange.location;
    // Where the replaced characters ended, in the text before the edit.
    const qint64 replacedEnd = location + editedRange.length - delta;
    QSet<qint64> shifted;
    shifted.reserve(m_bookmarkOffsets.size());
    for (qint64 offset : std::as_const(m_bookmarkOffsets)) {
        // A bookmark whose line start was replaced stays where the edit begins, on the line
        // that took the edit, rather than moving by the whole change onto an unrelated line.
        const qint64 moved = offset <= location ? offset : offset < replacedEnd ? location : offset + delta;
        if (moved >= 0 && moved <= limit)
            shifted.insert(moved);
    }
    setBookmarkOffsets(shifted);
}

QList<qint64> EditorDocument::bookmarkedLines()
{
    if (m_bookmarkOffsets.isEmpty())
        return {};
    const qint64 length = m_textStorage.length();
    QList<qint64> lines;
    lines.reserve(m_bookmarkOffsets.size());
    for (qint64 offset : std::as_const(m_bookmarkOffsets))
        if (offset >= 0 && offset <= length)
            lines.append(m_lineIndex.lineNumber(offset));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void EditorDocument::setBookmarkedLines(const QList<qint64> &lines)
{
    const qint64 lineCount = m_lineIndex.lineCount();
    QSet<qint64> offsets;
    for (qint64 line : lines)
        if (line >= 1 && line <= lineCount)
            offsets.insert(m_lineIndex.start(line - 1));
    setBookmarkOffsets(offsets);
}

void EditorDocument::restoreText(const QString &text)
{
    m_textStorage.setString(text);
    refreshDirtyState();
    refreshPanes();
}

// --- Virtual buffers --------------------------------------------------------------------------

void EditorDocument::replaceVirtualText(const QString &text)
{
    if (!m_origin.isVirtual() || holdsText(m_textStorage, text))
        return;
    m_textStorage.setString(text);
    recordSavedState();
    refreshPanes();
}

void EditorDocument::updateVirtualSource(const VirtualSource &source)
{
    if (!m_origin.isVirtual() || m_origin.virtualSource() == source)
        return;
    // The origin is not published; the signal makes observers read it again.
    emit willChange();
    m_origin = DocumentOrigin::makeVirtual(source);
}

// --- Sessions ---------------------------------------------------------------------------------

DocumentSession *EditorDocument::session(const QUuid &in)
{
    for (const std::unique_ptr<DocumentSession> &session : m_sessions)
        if (session->paneID() == in)
            return session.get();
    std::unique_ptr<DocumentSession> made = DocumentSession::make(*this, in);
    if (!made)
        return nullptr;
    DocumentSession *session = made.get();
    m_sessions.push_back(std::move(made));
    if (m_configureSession)
        m_configureSession(*session);
    return session;
}

void EditorDocument::moveSession(const QUuid &from, const QUuid &to)
{
    const auto inPane = [](const QUuid &pane) {
        return [&pane](const std::unique_ptr<DocumentSession> &session) { return session->paneID() == pane; };
    };
    const auto moving = std::find_if(m_sessions.begin(), m_sessions.end(), inPane(from));
    if (moving == m_sessions.end() || (*moving)->paneID() == to)
        return;
    DocumentSession *moved = moving->get();
    const auto occupant = std::find_if(m_sessions.begin(), m_sessions.end(), inPane(to));
    if (occupant != m_sessions.end()) {
        std::unique_ptr<DocumentSession> replaced = std::move(*occupant);
        m_sessions.erase(occupant);
        replaced->tearDown();
    }
    moved->setPaneID(to);
}

void EditorDocument::discardSession(const QUuid &in)
{
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&in](const std::unique_ptr<DocumentSession> &session) { return session->paneID() == in; });
    if (found == m_sessions.end())
        return;
    std::unique_ptr<DocumentSession> discarded = std::move(*found);
    m_sessions.erase(found);
    discarded->tearDown();
}

void EditorDocument::applyEditability()
{
    for (const std::unique_ptr<DocumentSession> &session : m_sessions)
        session->setEditable(isEditable());
}

void EditorDocument::refreshPanes()
{
    // The line index reads the storage's own lines, so it already follows the new text.
    for (const std::unique_ptr<DocumentSession> &session : m_sessions) {
        session->applySettings(false);
        session->syncFrames();
        session->refreshGutterWidth();
        session->updateCaretInfo();
    }
}

void EditorDocument::repaintPanes()
{
    for (const std::unique_ptr<DocumentSession> &session : m_sessions) {
        session->applySpellChecking();
        session->repaintVisible();
        session->redisplay();
    }
}
