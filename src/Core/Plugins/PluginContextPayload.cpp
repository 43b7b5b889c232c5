/*
 * Turns the target of a context-menu choice into the map of values handed to a plug-in, or into an
 * error that says why there is none. `make` looks the path up on disk first, so a missing path is
 * refused even when a document is passed along. The entries shared by files and folders go in
 * next. After that a folder is finished, an open document supplies its text from memory, and any
 * other file goes through `readPayloadText`, which checks kind and size before it loads.
 */
#include "Core/Plugins/PluginContextPayload.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Text/TextStorage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString payloadFileName(const QString &path)
{
    // The part after the last slash, so an empty path gives an empty name.
    return QFileInfo(path).fileName();
}

TextFileError payloadFailure(TextFileError::Code code, const QString &path, const QString &reason)
{
    // Both values go into one `arg` call, which fills the places in a single pass: a file name
    // that itself contains "%2" is shown as it is.
    return {code, QStringLiteral("The file “%1” couldn’t be opened because %2.").arg(payloadFileName(path), reason)};
}

// Said of what is neither a folder nor a regular file, which is never opened.
QString payloadKindReason(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

TextFileError payloadTooLarge(const QString &path, qint64 size)
{
    const QLocale locale;
    // SI units count in thousands, with one decimal: 2,500,000 bytes read as "2.5 MB" in an
    // English locale.
    const auto shown = [&locale](qint64 bytes) { return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); };
    return payloadFailure(TextFileError::Code::readFailed, path,
                          QStringLiteral("it is %1, and a plugin is given files of at most %2")
                              .arg(shown(size), shown(TextFileIO::largeFileThreshold)));
}

QString languageForFileName(const QString &path)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    const std::optional<LanguageDefinition> language = registry.definitionForFileName(payloadFileName(path));
    // A name that no language claims counts as plain text, so the language entry has a value for
    // any file.
    return language ? language->id : registry.plainText().id;
}

// The file's text as the editor reads it, refusing anything but a regular file of at most
// the window's large-file size. A file that grows past it while it is read is refused too.
std::expected<QString, TextFileError> readPayloadText(const QString &path, const struct stat &status)
{
    // The kind comes from the earlier `stat`, before anything is opened, because opening a pipe to
    // read can block until a writer turns up.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(payloadFailure(TextFileError::Code::notRegularFile, path, payloadKindReason(status.st_mode)));
    if (status.st_size > TextFileIO::largeFileThreshold)
        return std::unexpected(payloadTooLarge(path, status.st_size));
    // The size from `stat` may be out of date by the time of the read, so the bytes read so far
    // are tracked and the load is cancelled once they pass the limit. The two closures share
    // `largest` by reference.
    qint64 largest = 0;
    TextFileIO::ReadProgress progress;
    progress.advanced = [&largest](qint64 read, qint64) { largest = std::max(largest, read); };
    progress.isCancelled = [&largest] { return largest > TextFileIO::largeFileThreshold; };
    std::expected<LoadedFile, TextFileError> loaded = TextFileIO::load(path, progress);
    // Passing the limit is the one reason `isCancelled` gives, so a cancelled load is reported as
    // too large, with the bytes reached as its size.
    if (!loaded)
        return std::unexpected(loaded.error().code == TextFileError::Code::cancelled ? payloadTooLarge(path, largest)
                                                                                     : loaded.error());
    return std::move(loaded->text);
}

void addOpenDocument(QVariantMap &payload, const EditorDocument &document)
{
    payload.insert(PluginContextPayload::textKey, document.textStorage().string());
    payload.insert(PluginContextPayload::languageKey, document.language().id);
    // Replaces the value `make` took from the file's permissions: for an open document its own
    // state counts.
    payload.insert(PluginContextPayload::isReadOnlyKey, document.isReadOnly());
    payload.insert(PluginContextPayload::isOpenKey, true);
    payload.insert(PluginContextPayload::isDirtyKey, document.isDirty());
}

} // namespace

namespace PluginContextPayload {

std::expected<QVariantMap, TextFileError> make(const EditorDocument *openDocument, const PluginContextTarget &target,
                                               PluginContextLocation location)
{
    // A URL that is not a local file gives an empty path here, and the test below refuses it.
    const QString path = target.url.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (path.isEmpty() || ::stat(encoded.constData(), &status) != 0)
        return std::unexpected(payloadFailure(TextFileError::Code::noSuchFile, path, QStringLiteral("there is no such file")));

    // Either sign is enough: a target listed as a file whose path is now a directory is handled as
    // a folder, and its text is not read.
    const bool isFolder = target.kind == PluginContextTargetKind::folder || S_ISDIR(status.st_mode);
    QVariantMap payload;
    payload.insert(pathKey, path);
    payload.insert(nameKey, payloadFileName(path));
    payload.insert(kindKey, isFolder ? QStringLiteral("folder") : QStringLiteral("file"));
    payload.insert(locationKey, location == PluginContextLocation::tab ? QStringLiteral("tab") : QStringLiteral("sidebar"));
    payload.insert(isReadOnlyKey, ::access(encoded.constData(), W_OK) != 0);
    if (isFolder) {
        payload.insert(isOpenKey, false);
        return payload;
    }

    // The text is already in memory, so neither the size limit nor the test for a regular file
    // applies. The caller must pass the document that belongs to `target`, as the two are not
    // compared here.
    if (const EditorDocument *document = openDocument) {
        // Its text is not all there yet.
        if (document->isLoading())
            return std::unexpected(payloadFailure(TextFileError::Code::readFailed, path, QStringLiteral("it is still loading")));
        addOpenDocument(payload, *document);
        return payload;
    }
    std::expected<QString, TextFileError> text = readPayloadText(path, status);
    if (!text)
        return std::unexpected(text.error());
    payload.insert(textKey, *text);
    payload.insert(languageKey, languageForFileName(path));
    payload.insert(isOpenKey, false);
    payload.insert(isDirtyKey, false);
    return payload;
}

} // namespace PluginContextPayload
