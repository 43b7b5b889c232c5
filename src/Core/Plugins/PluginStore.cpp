#include "Core/Plugins/PluginStore.h"

#include "Core/Plugins/PluginFiles.h"
#include "Core/Plugins/PluginLog.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

constexpr qsizetype longestStem = 120;
// Every value written as "\u00xx" escapes is six times its length; a file past this was never
// written by a store.
constexpr qint64 largestStoreFile = 64 * 1024 * 1024;

// The table in the file at `path`; empty unless it is one JSON object of strings.
QHash<QString, QString> storeFileValues(const QString &path)
{
    QHash<QString, QString> values;
    const std::optional<QByteArray> bytes = PluginFiles::regularFileBytes(path, largestStoreFile);
    if (!bytes)
        return values;
    const std::expected<QJsonObject, JsonError> object = Json::parseObject(*bytes);
    if (!object)
        return values;
    values.reserve(object->size());
    for (auto entry = object->constBegin(); entry != object->constEnd(); ++entry) {
        if (!entry.value().isString())
            return {};
        values.insert(entry.key(), entry.value().toString());
    }
    return values;
}

// `text` as the body of a JSON string, in UTF-8: the runs between the characters that need an
// escape are converted whole. A surrogate without its partner is written as its escape, so
// that it reads back as it was.
void appendJsonStringBody(QByteArray &out, const QString &text)
{
    const QStringView view(text);
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < view.size(); ++at) {
        const char16_t unit = view[at].unicode();
        if (QChar::isHighSurrogate(unit) && at + 1 < view.size() && QChar::isLowSurrogate(view[at + 1].unicode())) {
            ++at;
            continue;
        }
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !QChar::isSurrogate(unit))
            continue;
        out += view.sliced(runStart, at - runStart).toUtf8();
        runStart = at + 1;
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += char(unit);
        } else if (unit == u'\n') {
            out += "\\n";
        } else if (unit == u'\t') {
            out += "\\t";
        } else {
            out += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        }
    }
    out += view.sliced(runStart).toUtf8();
}

// Compact JSON, members in the table's order. Written here rather than through QJsonObject,
// which would convert every value once more on the way in and once more on the way out.
QByteArray encodedStore(const QHash<QString, QString> &values)
{
    QByteArray out;
    qsizetype estimate = 2;
    for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry)
        estimate += entry.key().size() + entry.value().size() + 6;
    out.reserve(estimate);
    out += '{';
    for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry) {
        if (entry != values.constBegin())
            out += ',';
        out += '"';
        appendJsonStringBody(out, entry.key());
        out += "\":\"";
        appendJsonStringBody(out, entry.value());
        out += '"';
    }
    out += '}';
    return out;
}

// Every store open on a file, by its path, so that windows share one. Main thread only.
QHash<QString, std::weak_ptr<PluginStore>> &openStores()
{
    static QHash<QString, std::weak_ptr<PluginStore>> stores;
    return stores;
}

bool keepsInStem(char32_t codePoint)
{
    if (codePoint == U'-' || codePoint == U'.')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<PluginStore> PluginStore::shared(const QString &pluginID, const QString &directory)
{
    MainThread::assertCurrent("PluginStore::shared");
    const QString path = directory + QLatin1Char('/') + stem(pluginID) + u".json"_qs;
    if (const std::shared_ptr<PluginStore> open = openStores().value(path).lock()) {
        if (open->pluginID() == pluginID)
            return open;
        const QString refusal = u"Another plugin (“"_qs + open->pluginID() + u"”) already keeps its data under this name."_qs;
        qCWarning(lcPlugins).noquote() << "The plugin" << pluginID << "gets no store:" << refusal << path;
        return std::shared_ptr<PluginStore>(new PluginStore(Refused{}, pluginID, path, refusal));
    }
    std::shared_ptr<PluginStore> store(new PluginStore(pluginID, directory), [path](PluginStore *ending) {
        // A store made for the same file meanwhile has taken the entry over and stays in it.
        if (const auto entry = openStores().constFind(path); entry != openStores().cend() && entry->expired())
            openStores().erase(entry);
        delete ending;
    });
    openStores().insert(path, store);
    return store;
}

QString PluginStore::defaultDirectory()
{
    const std::expected<QString, AppPaths::Error> folder = AppPaths::applicationSupport(u"PluginData"_qs);
    return folder ? *folder : AppPaths::temporary() + u"/Halvenor/PluginData"_qs;
}

QString PluginStore::stem(const QString &pluginID)
{
    if (pluginID.isEmpty())
        return u"plugin"_qs;
    QString stem;
    qsizetype mapped = 0;
    for (const char32_t codePoint : pluginID.toUcs4()) {
        if (mapped++ == longestStem)
            break;
        if (keepsInStem(codePoint))
            stem.append(QChar::fromUcs4(codePoint));
        else
            stem.append(QLatin1Char('_'));
    }
    return stem;
}

qint64 PluginStore::utf8Length(QStringView text)
{
    qint64 length = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode())) {
            length += 4;
            ++at;
        } else
            length += 3;
    }
    return length;
}

PluginStore::PluginStore(const QString &pluginID, const QString &directory)
    : m_pluginID(pluginID)
    , m_filePath(directory + QLatin1Char('/') + stem(pluginID) + u".json"_qs)
    , m_queue(std::make_unique<SerialQueue>(u"com.halvenor.plugin-store."_qs + stem(pluginID)))
{
    QDir().mkpath(directory);
    m_values = storeFileValues(m_filePath);
    for (auto entry = m_values.constBegin(); entry != m_values.constEnd(); ++entry)
        m_totalBytes += utf8Length(entry.key()) + utf8Length(entry.value());
    m_delay.setSingleShot(true);
    m_delay.setInterval(writeDelay);
    QObject::connect(&m_delay, &QTimer::timeout, [this] { queueWrite(); });
}

PluginStore::PluginStore(Refused, const QString &pluginID, const QString &filePath, const QString &refusal)
    : m_pluginID(pluginID)
    , m_filePath(filePath)
    , m_refusal(refusal)
{
}

PluginStore::~PluginStore()
{
    waitForWrites();
}

std::optional<QString> PluginStore::set(const QString &value, const QString &key)
{
    if (m_refusal)
        return m_refusal;
    const qint64 keyLength = utf8Length(key);
    if (keyLength == 0 || keyLength > largestKey)
        return u"A key must be between 1 and 256 bytes."_qs;
    const qint64 valueLength = utf8Length(value);
    if (valueLength > largestValue)
        return u"That value is larger than the 256 KB a single one may be."_qs;
    const auto present = m_values.constFind(key);
    if (present != m_values.cend() && *present == value)
        return std::nullopt;
    if (present == m_values.cend() && m_values.size() >= mostKeys)
        return u"This plugin already keeps 2000 values."_qs;
    const qint64 total = m_totalBytes - (present == m_values.cend() ? 0 : keyLength + utf8Length(*present)) + keyLength + valueLength;
    if (total > largestTotal)
        return u"This plugin's store is full at 4096 KB."_qs;
    m_values.insert(key, value);
    m_totalBytes = total;
    scheduleWrite();
    return std::nullopt;
}

void PluginStore::remove(const QString &key)
{
    const auto present = m_values.constFind(key);
    if (m_refusal || present == m_values.cend())
        return;
    m_totalBytes -= utf8Length(key) + utf8Length(*present);
    m_values.erase(present);
    scheduleWrite();
}

void PluginStore::waitForWrites()
{
    if (m_refusal)
        return;
    if (m_delay.isActive()) {
        m_delay.stop();
        queueWrite();
    }
    m_queue->waitUntilDrained();
}

void PluginStore::scheduleWrite()
{
    // Every change starts the delay again; the write then takes the table as it stands, which
    // is the table of the last change.
    m_delay.start();
}

void PluginStore::queueWrite()
{
    // A copy that shares the table's data until the main thread next changes it.
    m_queue->async([values = m_values, path = m_filePath] {
        const std::expected<AtomicFile::Written, FileWriteError> written
            = AtomicFile::write(path, encodedStore(values), AtomicFile::Options{.mode = S_IRUSR | S_IWUSR, .io = AtomicFile::standardIo()});
        if (!written)
            qCWarning(lcPlugins).noquote() << "The plugin store" << path << "could not be written:" << written.error().message;
    });
}
