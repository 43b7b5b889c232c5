/*
 * Stores one transcript file per window scope and runs all file work on a single serial queue.
 * save() and forget() only enqueue and return, whereas load() and waitForWrites() block until the
 * work queued before them is done, so a load sees the result of an earlier save. The jobs capture
 * copies of the paths and data they need.
 */
#include "Core/Agent/AgentTranscriptStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr mode_t privateFile = 0600;
constexpr mode_t privateFolder = 0700;

// The folder, with any missing ones above it, and closed to everyone else.
void makePrivateFolder(const QString &folder)
{
    // The mode is set on every save, so a folder that already existed with wider access is
    // narrowed too. Only the last folder is changed; those above it keep their modes.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), privateFolder);
}

// Beside the file, under a name no later save takes: "<name>.unreadable-<UTC time>".
void setAside(const QString &path)
{
    // The time has a resolution of one second, so two files set aside within the same second would
    // share this name; the loop below then tries "-2", "-3" and so on.
    const QString base =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = base;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    QFile::rename(path, aside);
}

} // namespace

AgentTranscriptStore::AgentTranscriptStore(std::optional<QString> directory)
    : m_directory(directory ? std::move(*directory) : defaultDirectory())
{
}

QString AgentTranscriptStore::defaultDirectory()
{
    const QString name = QStringLiteral("Conversations");
    // Without a usable data folder, conversations go under the temporary folder, so the store
    // still has a path to work with.
    if (std::expected<QString, AppPaths::Error> folder = AppPaths::applicationSupport(name))
        return *folder;
    return QDir::cleanPath(AppPaths::temporary() + QStringLiteral("/Halvenor/") + name);
}

QString AgentTranscriptStore::filePath(const WindowScope &scope) const
{
    return m_directory + u'/' + scope.id + QStringLiteral(".json");
}

void AgentTranscriptStore::save(const AgentTranscript &transcript, const WindowScope &scope)
{
    // The path is worked out and the transcript copied now, so later changes by the caller do not
    // reach the queued write.
    m_queue.async([transcript, folder = m_directory, path = filePath(scope)] {
        const std::optional<QByteArray> bytes = transcript.encoded();
        // A transcript that cannot be encoded is dropped before the disk is touched, which leaves
        // the earlier file in place.
        if (!bytes)
            return;
        makePrivateFolder(folder);
        AtomicFile::Options options;
        options.mode = privateFile;
        static_cast<void>(AtomicFile::write(path, *bytes, options));
    });
}

void AgentTranscriptStore::forget(const WindowScope &scope)
{
    m_queue.async([path = filePath(scope)] { QFile::remove(path); });
}

AgentTranscript AgentTranscriptStore::load(const WindowScope &scope)
{
    return m_queue.sync([path = filePath(scope)] {
        const QFileInfo info(path);
        // Only a path with nothing at it means a new conversation. A dangling link counts as
        // present, fails to open and is set aside.
        if (!info.exists() && !info.isSymLink())
            return AgentTranscript();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const AgentJsonFields::Field<AgentTranscript> read = AgentTranscript::decoded(file.readAll());
            // readAll() has no failure result of its own, so the file's error state is checked as
            // well; bytes cut short by a read error must not pass for the conversation.
            if (file.error() == QFileDevice::NoError && read && read->version == AgentTranscript::currentVersion)
                return *read;
        }
        // Closed before the rename, and harmless if the file never opened.
        file.close();
        setAside(path);
        return AgentTranscript();
    });
}

void AgentTranscriptStore::waitForWrites()
{
    m_queue.waitUntilDrained();
}
