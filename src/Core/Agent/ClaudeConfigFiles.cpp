/*
 * Reads and changes the agent's configuration files under rules that protect what the user keeps
 * in them. update reads the bytes, parses them as JSON5, lets the caller edit the object and
 * writes it back only if it changed and the original was plain JSON. Both write and makeFolder
 * first ask leavesHome, which follows the links on the way and refuses a place outside the home
 * folder. Failures are returned as values, down to the folder creation.
 */
#include "Core/Agent/ClaudeConfigFiles.h"

#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/Json5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace ClaudeConfigFiles {

namespace {

// The slash is added so that only whole folder names match: /home/ann2 does not lie within
// /home/ann.
bool staysWithinFolder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// Where `path` lands once every symbolic link on its way is followed; empty when a link leads
// nowhere. The part of the path that does not exist yet is taken as it is.
QString placeAfterLinks(const QString &path)
{
    QString present = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Climbs to the nearest part that exists. exists() is false for a link whose target is
    // missing, so isSymLink stops the climb there; otherwise a broken link would pass for a name
    // not yet taken.
    for (QFileInfo info(present); !info.exists() && !info.isSymLink(); info.setFile(present)) {
        const QString parent = info.absolutePath();
        // The root is its own parent; without this test the loop could go on for ever.
        if (parent == present)
            break;
        missing.prepend(info.fileName());
        present = parent;
    }
    const QString resolved = QFileInfo(present).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    // With ~/.claude linked to /data/c and no hooks folder in it, ~/.claude/hooks/a.sh climbs two
    // steps, collects hooks and a.sh, and lands at /data/c/hooks/a.sh.
    return missing.isEmpty() ? resolved : QDir::cleanPath(resolved + u'/' + missing.join(u'/'));
}

} // namespace

std::optional<QByteArray> readBytes(const QString &path)
{
    const QFileInfo info(path);
    // A broken link is not taken for a missing file: it goes on to the isFile test and fails
    // there.
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    if (!info.isFile() || info.size() > readLimit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after its size was checked is
    // noticed instead of being cut short.
    QByteArray bytes = file.read(readLimit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > readLimit)
        return std::nullopt;
    return bytes;
}

std::optional<Json5Value> objectOf(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        return Json5Value(Json5Value::Object{});
    std::expected<Json5Value, Json5Error> value = Json5::parse(bytes);
    if (!value || value->type() != Json5Value::Type::object)
        return std::nullopt;
    return std::move(*value);
}

std::optional<Json5Value> readObject(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes ? objectOf(*bytes) : std::nullopt;
}

std::expected<bool, ClaudeCodeIntegrationError> update(const QString &path, const ClaudeCodeIntegrationError &unreadable,
                                                       const std::function<bool(Json5Value &)> &edit)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    std::optional<Json5Value> object = bytes ? objectOf(*bytes) : std::nullopt;
    if (!object)
        return std::unexpected(unreadable);
    // Comes before the test for plain JSON, so a commented file that already holds the entries is
    // no error.
    if (!edit(*object))
        return false;
    // Plain JSON comes back member for member and number for number; comments would not.
    if (!bytes->trimmed().isEmpty() && !Json::parse(*bytes))
        return std::unexpected(ClaudeCodeIntegrationError::notPlainJson(path));
    const std::expected<QByteArray, Json5Error> text = Json5::writePretty(*object);
    if (!text)
        return std::unexpected(ClaudeCodeIntegrationError::notPlainJson(path));
    if (std::expected<void, ClaudeCodeIntegrationError> written = write(path, *text); !written)
        return std::unexpected(written.error());
    return true;
}

std::expected<void, ClaudeCodeIntegrationError> write(const QString &path, QByteArrayView bytes, std::optional<mode_t> mode)
{
    if (std::optional<ClaudeCodeIntegrationError> away = leavesHome(path))
        return std::unexpected(*away);
    AtomicFile::Options options;
    options.mode = mode;
    if (auto written = AtomicFile::write(path, bytes, options); !written)
        return std::unexpected(ClaudeCodeIntegrationError::write(path, written.error().message));
    return {};
}

std::expected<void, ClaudeCodeIntegrationError> makeFolder(const QString &path)
{
    if (std::optional<ClaudeCodeIntegrationError> away = leavesHome(path))
        return std::unexpected(*away);
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    // An error does not count if the folder is there all the same.
    if (error && !QFileInfo(path).isDir())
        return std::unexpected(
            ClaudeCodeIntegrationError::folder(path, QString::fromLocal8Bit(error.message()) + QLatin1Char('.')));
    return {};
}

std::optional<ClaudeCodeIntegrationError> leavesHome(const QString &path)
{
    // Home is resolved as well, since it may itself be reached through a link and would then not
    // match the resolved landing place.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    const QString landing = placeAfterLinks(path);
    // An empty landing place is passed on as the target, which the error's message words as a link
    // that leads nowhere.
    if (landing.isEmpty() || home.isEmpty())
        return ClaudeCodeIntegrationError::outsideHome(path, landing);
    if (!staysWithinFolder(landing, home))
        return ClaudeCodeIntegrationError::outsideHome(path, landing);
    return std::nullopt;
}

} // namespace ClaudeConfigFiles
