#include "Core/Documents/EditorDocument.h"

#include "Core/Documents/BackgroundFileRead.h"
#include "Core/Documents/BackgroundSave.h"
#include "Core/Documents/LaunchFileReads.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Settings/AppSettings.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Platform/MainThread.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

LanguageDefinition languageForFileName(const QString &fileName)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    return registry.definitionForFileName(fileName).value_or(registry.plainText());
}

// The first line that holds anything; leading empty lines are skipped.
QStringView firstNonEmptyLine(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'\n')
        ++start;
    const qsizetype end = text.indexOf(u'\n', start);
    return text.sliced(start, (end < 0 ? text.size() : end) - start);
}

// `done` completes "couldn’t be …".
TextFileError stillLoading(const QString &name, const QString &done)
{
    return {TextFileError::Code::readFailed,
            QStringLiteral("“%1” couldn’t be %2 because it is still being opened.").arg(name, done)};
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The length of `line` without its trailing spaces and tabs. Each must be a character of its
// own: a space that a combining mark follows, or that a prepended mark joins, is part of
// another character and stays.
qsizetype trimmedLength(QStringView line)
{
    qsizetype end = line.size();
    if (end == 0 || !isBlank(line[end - 1]))
        return end;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    characters.setPosition(end);
    while (end > 0) {
        const qsizetype previous = characters.toPreviousBoundary();
        if (previous != end - 1 || !isBlank(line[previous]))
            break;
        end = previous;
    }
    return end;
}

// `text` without trailing spaces and tabs on its lines; none when it has none.
std::optional<QString> trimmedText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool changed = false;
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype breakAt = text.indexOf(u'\n', lineStart);
        const QStringView line = QStringView(text).sliced(lineStart, (breakAt < 0 ? text.size() : breakAt) - lineStart);
        const qsizetype kept = trimmedLength(line);
        changed = changed || kept != line.size();
        result += line.first(kept);
        if (breakAt < 0)
            break;
        result += u'\n';
        lineStart = breakAt + 1;
    }
    if (!changed)
        return std::nullopt;
    return result;
}

} // namespace

// --- File operations --------------------------------------------------------------------------

std::expected<std::unique_ptr<EditorDocument>, TextFileError> EditorDocument::open(const QUrl &url, const QUuid &id)
{
    const QString path = url.toLocalFile();
    if (std::optional<LaunchFileReads::Read> early = LaunchFileReads::take(path))
        return open(url, id, std::move(early->file), early->stamp, std::move(early->lineStarts));
    const std::optional<DiskStamp> stamp = readDiskStamp(path);
    return open(url, id, TextFileIO::load(path), stamp);
}

std::expected<std::unique_ptr<EditorDocument>, TextFileError>
EditorDocument::open(const QUrl &url, const QUuid &id, std::expected<LoadedFile, TextFileError> loaded,
                     const std::optional<DiskStamp> &stampBeforeRead, std::vector<qsizetype> lineStarts)
{
    if (!loaded)
        return std::unexpected(loaded.error());
    auto document = std::make_unique<EditorDocument>(id, 1, languageForFileName(url.fileName()),
                                                     DocumentOrigin::editable());
    document->m_url = url;
    document->takeFile(std::move(*loaded), stampBeforeRead, std::move(lineStarts));
    return document;
}

std::unique_ptr<EditorDocument> EditorDocument::openInBackground(const QUrl &url, const QUuid &id)
{
    auto document = std::make_unique<EditorDocument>(id, 1, languageForFileName(url.fileName()),
                                                     DocumentOrigin::editable());
    document->m_url = url;
    EditorDocument *loading = document.get();
    loading->m_loading = std::make_unique<BackgroundFileRead>(url.toLocalFile());
    connect(loading->m_loading.get(), &BackgroundFileRead::progressed, loading, &EditorDocument::loadProgressed);
    connect(loading->m_loading.get(), &BackgroundFileRead::finished, loading, &EditorDocument::finishLoading);
    return document;
}

void EditorDocument::whenLoaded(std::function<void()> work)
{
    if (!m_loading) {
        work();
        return;
    }
    // A failure comes before the end of loading and takes the work away with both connections.
    auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    const auto forget = [connections] {
        disconnect(connections->first);
        disconnect(connections->second);
    };
    connections->first = connect(this, &EditorDocument::loadFailed, this, forget);
    connections->second = connect(this, &EditorDocument::loadingChanged, this, [forget, work = std::move(work)] {
        forget();
        work();
    });
}

double EditorDocument::loadProgress() const
{
    return m_loading ? m_loading->progress() : 1.0;
}

void EditorDocument::finishLoading()
{
    BackgroundFileRead::Read read = m_loading->take();
    // This runs inside the read's own signal, so it goes once that is over.
    m_loading.release()->deleteLater();
    if (read.file)
        takeFile(std::move(*read.file), read.stamp, std::move(read.lineStarts));
    else
        emit loadFailed(read.file.error());
    applyEditability();
    emit loadingChanged();
}

void EditorDocument::takeFile(LoadedFile file, const std::optional<DiskStamp> &stampBeforeRead,
                              std::vector<qsizetype> lineStarts)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    if (m_language.id == registry.plainText().id) {
        if (std::optional<LanguageDefinition> interpreted = registry.languageForShebang(firstNonEmptyLine(file.text)))
            setLanguage(*interpreted);
    }
    if (m_encoding != file.encoding)
        publish(m_encoding, file.encoding, &EditorDocument::encodingChanged);
    if (m_lineEnding != file.lineEnding)
        publish(m_lineEnding, file.lineEnding, &EditorDocument::lineEndingChanged);
    if (!file.text.isEmpty() && !lineStarts.empty())
        m_textStorage.setString(std::move(file.text), std::move(lineStarts));
    else if (!file.text.isEmpty())
        m_textStorage.setString(std::move(file.text));
    recordSavedState();
    useDiskStamp(stampBeforeRead);
    const QFileInfo info(m_url->toLocalFile());
    setReadOnly(info.exists() && !info.isWritable());
    if (!m_sessions.empty())
        refreshPanes();
}

std::expected<QUrl, TextFileError> EditorDocument::saveTarget(const std::optional<QUrl> &to) const
{
    // Until its text is in, the buffer would write an empty file over the one being read.
    if (m_loading)
        return std::unexpected(stillLoading(displayName(), QStringLiteral("saved")));
    const std::optional<QUrl> target = to ? to : m_url;
    if (!target)
        return std::unexpected(TextFileError{
            TextFileError::Code::noSuchFile,
            QStringLiteral("“%1” couldn’t be saved because it has no file yet.").arg(displayName())});
    return *target;
}

std::expected<SavedTextFile, TextFileError> EditorDocument::save(const std::optional<QUrl> &to)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    // A save still under way would otherwise write its older text over this one's.
    finishSavesUnderWay();
    const std::expected<QUrl, TextFileError> target = saveTarget(to);
    if (!target)
        return std::unexpected(target.error());
    // The trimmed text is what gets written; the buffer takes it only once the file holds it,
    // so a failed save leaves the buffer as the user left it.
    // A read-only buffer would refuse the trimming, so it is written as it stands.
    DocumentSession *pane = AppSettings::shared().trimTrailingWhitespaceOnSave() && !m_isReadOnly
        ? paneForWholeTextEdits()
        : nullptr;
    const std::optional<QString> trimmed = pane ? trimmedText(m_textStorage.string()) : std::nullopt;
    // Written from where the characters lie: a copy of a long text costs more than the write.
    std::expected<SavedTextFile, TextFileError> written =
        TextFileIO::save(trimmed ? QStringView(*trimmed) : m_textStorage.contiguousText(), target->toLocalFile(),
                         m_encoding, m_lineEnding);
    if (!written)
        return written;
    if (trimmed)
        pane->replaceEntireText(*trimmed, QStringLiteral("Trim Trailing Space"));
    didWrite(*target, [this] { recordSavedState(); });
    return written;
}

void EditorDocument::saveInBackground(const std::optional<QUrl> &to, SaveDone done)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    if (AppSettings::shared().trimTrailingWhitespaceOnSave() && !m_isReadOnly && paneForWholeTextEdits()) {
        done(save(to));
        return;
    }
    const std::expected<QUrl, TextFileError> target = saveTarget(to);
    if (!target) {
        done(std::unexpected(target.error()));
        return;
    }
    auto save = std::make_unique<SaveUnderWay>();
    save->target = *target;
    save->done = std::move(done);
    save->revision = m_editRevision;
    save->length = m_textStorage.length();
    save->unchangedHead = save->length;
    save->unchangedTail = save->length;
    save->encoding = m_encoding;
    save->lineEnding = m_lineEnding;
    // Read where it lies: the next change of the characters waits until the workers are done
    // with them, which is long before the write is.
    save->job = std::make_unique<BackgroundSave>(m_textStorage.contiguousText(), target->toLocalFile(), m_encoding,
                                                 m_lineEnding);
    BackgroundSave *job = save->job.get();
    connect(job, &BackgroundSave::finished, this, [this, job] { finishSave(job); });
    m_savesUnderWay.push_back(std::move(save));
}

void EditorDocument::finishSave(BackgroundSave *job)
{
    const auto found = std::ranges::find_if(m_savesUnderWay, [job](const auto &save) { return save->job.get() == job; });
    if (found == m_savesUnderWay.end())
        return;
    std::unique_ptr<SaveUnderWay> save = std::move(*found);
    m_savesUnderWay.erase(found);
    BackgroundSave::Outcome outcome = job->take();
    // This runs inside the job's own signal, so it goes once that is over.
    save->job.release()->deleteLater();
    if (outcome.written)
        didWrite(save->target, [&] { recordWrittenState(*save, std::move(outcome.blocks)); });
    if (save->done)
        save->done(outcome.written);
}

void EditorDocument::finishSavesUnderWay()
{
    while (!m_savesUnderWay.empty()) {
        BackgroundSave *job = m_savesUnderWay.front()->job.get();
        job->waitForFinished();
        finishSave(job);
    }
}

void EditorDocument::recordWrittenState(const SaveUnderWay &save, std::optional<TextDigest::Blocks> blocks)
{
    m_deferredHash.stop();
    m_savedHashJob.drop();
    m_savedLength = save.length;
    m_savedRevision = save.revision;
    m_savedBlocks = std::move(blocks);
    m_unchangedHead = save.unchangedHead;
    m_unchangedTail = save.unchangedTail;
    m_comparedRevision = -1;
    m_savedEncoding = save.encoding;
    m_savedLineEnding = save.lineEnding;
    settleDirtyState(true);
}

void EditorDocument::didWrite(const QUrl &target, const std::function<void()> &recordState)
{
    if (m_url != target) {
        setUrl(target);
        // By name only: the user chose this name, whatever the first line says.
        setLanguage(languageForFileName(target.fileName()));
    }
    if (m_origin.isVirtual()) {
        emit willChange();
        m_origin = DocumentOrigin::editable();
        setReadOnly(false);
        setCustomName(std::nullopt);
        applyEditability();
    }
    recordState();
    const bool wasReadOnly = m_isReadOnly;
    setReadOnly(false);
    if (wasReadOnly)
        applyEditability();
    readModificationDate(target);
    AppSettings::shared().noteRecentFile(target);
}

std::expected<void, TextFileError> EditorDocument::reloadFromDisk()
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    if (!m_url || m_loading)
        return {};
    std::expected<LoadedFile, TextFileError> loaded = TextFileIO::load(m_url->toLocalFile());
    if (!loaded)
        return std::unexpected(loaded.error());

    std::vector<std::pair<DocumentSession *, TextRange>> selections;
    selections.reserve(m_sessions.size());
    for (const std::unique_ptr<DocumentSession> &session : m_sessions)
        selections.emplace_back(session.get(), session->selectedRange());

    m_textStorage.setString(std::move(loaded->text));
    // Undo steps recorded against the old text would land in the wrong places of the new one.
    m_undoManager.removeAllActions();
    publish(m_encoding, loaded->encoding, &EditorDocument::encodingChanged);
    publish(m_lineEnding, loaded->lineEnding, &EditorDocument::lineEndingChanged);
    recordSavedState();
    readModificationDate(*m_url);
    refreshPanes();

    const qsizetype length = m_textStorage.length();
    for (const auto &[session, range] : selections)
        if (range.fitsIn(length))
            session->setSelectedRange(range);
    return {};
}

std::expected<void, TextFileError> EditorDocument::reinterpret(const TextEncoding &as, bool discardingChanges)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    if (!m_url) {
        setEncoding(as);
        return {};
    }
    if (m_loading)
        return std::unexpected(stillLoading(displayName(), QStringLiteral("read again")));
    if (m_isDirty && !discardingChanges)
        return std::unexpected(TextFileError{
            TextFileError::Code::readFailed,
            QStringLiteral("“%1” has unsaved changes. Reading it again as %2 would discard them.")
                .arg(displayName(), as.name)});
    const QString path = m_url->toLocalFile();
    std::expected<QByteArray, TextFileError> bytes = TextFileIO::readContents(path);
    if (!bytes)
        return std::unexpected(bytes.error());

    QByteArrayView content(*bytes);
    if (const std::optional<QByteArray> mark = as.bom(); mark && content.startsWith(*mark))
        content = content.sliced(mark->size());
    std::optional<QString> text = TextFileIO::decodeStrictly(content, as);
    if (!text)
        return std::unexpected(TextFileError{
            TextFileError::Code::inapplicableEncoding,
            QStringLiteral("The file “%1” couldn’t be opened using text encoding %2.").arg(m_url->fileName(), as.name)});

    // The breaks are read again too: in another encoding the same bytes can hold other breaks
    // (a UTF-16 CR LF read as one-byte text is CR, NUL, LF), and the old choice would rewrite them.
    const LineEnding lineEnding = TextFileIO::detectLineEnding(*text);
    m_textStorage.setString(TextFileIO::normalizeLineBreaks(std::move(*text)));
    m_undoManager.removeAllActions();
    publish(m_encoding, as, &EditorDocument::encodingChanged);
    publish(m_lineEnding, lineEnding, &EditorDocument::lineEndingChanged);
    refreshPanes();
    recordSavedState();
    // The text is what the file holds now, so a change made before this read is no longer news.
    readModificationDate(*m_url);
    return {};
}

void EditorDocument::fileMoved(const QUrl &to)
{
    setUrl(to);
    setLanguage(languageForFileName(to.fileName()));
    readModificationDate(to);
    setReadOnly(!QFileInfo(to.toLocalFile()).isWritable());
    applyEditability();
}

std::optional<EditorDocument::DiskStamp> EditorDocument::readDiskStamp(const QString &path, bool *gone)
{
    if (gone)
        *gone = false;
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (gone)
            *gone = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    return DiskStamp{qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec), qint64(info.st_size),
                     quint64(info.st_dev), quint64(info.st_ino)};
}

void EditorDocument::readModificationDate(const QUrl &url)
{
    useDiskStamp(readDiskStamp(url.toLocalFile()));
}

void EditorDocument::useDiskStamp(const std::optional<DiskStamp> &stamp)
{
    m_diskStamp = stamp;
    if (m_diskStamp)
        m_fileModificationDate = QDateTime::fromMSecsSinceEpoch(m_diskStamp->modifiedNanoseconds / 1'000'000);
    else
        m_fileModificationDate.reset();
}

bool EditorDocument::hasExternalChanges() const
{
    // The file changes under a save of our own; its stamp is read once the save is done.
    if (!m_url || !m_fileModificationDate || !m_diskStamp || isSaving())
        return false;
    bool gone = false;
    const std::optional<DiskStamp> now = readDiskStamp(m_url->toLocalFile(), &gone);
    if (!now)
        return gone;
    // Any difference counts: tools that copy dates (cp -p, rsync -t) leave older ones, and a
    // file replaced within the clock's resolution still has another size or identity.
    return *now != *m_diskStamp;
}

void EditorDocument::acknowledgeExternalChanges()
{
    if (m_url)
        readModificationDate(*m_url);
}

void EditorDocument::trimTrailingWhitespace()
{
    DocumentSession *pane = paneForWholeTextEdits();
    if (!pane)
        return;
    if (const std::optional<QString> trimmed = trimmedText(m_textStorage.string()))
        pane->replaceEntireText(*trimmed, QStringLiteral("Trim Trailing Space"));
}

DocumentSession *EditorDocument::paneForWholeTextEdits()
{
    return m_sessions.empty() ? session(m_unplacedPaneID) : m_sessions.front().get();
}
