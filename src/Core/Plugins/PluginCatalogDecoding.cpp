/*
 * Turns the catalogue's JSON bytes into records, or into one sentence that says what was wrong.
 * Each typed read gives a value or a message; the record readers pass these through take(), which
 * fills fields until the first failure, and made() then yields either the record or that failure.
 * Nested objects and lists are handed to further record readers as a CatalogObject that knows its
 * own place, so a message can point at “plugins[2].versions[0].sha256”. Keys that no reader asks
 * for are ignored.
 */
#include "Core/Plugins/PluginCatalogDecoding.h"

#include "Platform/InternetDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A key's value read as one type, or why not; the message names the key by its place.
template<typename Value>
using Read = std::expected<Value, QString>;

// The next read from a value read, or the first failure.
template<typename Value, typename Next>
auto then(const Read<Value> &read, Next next) -> decltype(next(*read))
{
    // The message is passed on unchanged, so it still names the key where reading stopped. `next`
    // runs only on a value and must itself return a Read.
    if (!read)
        return std::unexpected(read.error());
    return next(*read);
}

QString missing(const QString &place)
{
    return QStringLiteral("“%1” is missing.").arg(place);
}

QString wrongType(const QString &place, const char *expected)
{
    return QStringLiteral("“%1” is not %2.").arg(place, QLatin1StringView(expected));
}

// The root's place is empty, so its keys stand alone: "plugins" at the root, "plugins[0].slug"
// further down.
QString placeOf(const QString &parent, const QString &key)
{
    return parent.isEmpty() ? key : parent + u'.' + key;
}

// One JSON object and where it sits in the document.
class CatalogObject {
public:
    CatalogObject(QJsonObject object, QString place) : m_object(std::move(object)), m_place(std::move(place)) {}

    // Only an absent key fails here. An explicit null counts as a value and goes on to the
    // caller's type check, so a null "title" is reported as not a string rather than as missing.
    Read<QJsonValue> required(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            return std::unexpected(missing(at(key)));
        return value;
    }

    Read<QString> string(const QString &key) const
    {
        return then(required(key), [&](const QJsonValue &value) -> Read<QString> {
            if (!value.isString())
                return std::unexpected(wrongType(at(key), "a string"));
            return value.toString();
        });
    }

    Read<bool> boolean(const QString &key) const
    {
        return then(required(key), [&](const QJsonValue &value) -> Read<bool> {
            if (!value.isBool())
                return std::unexpected(wrongType(at(key), "true or false"));
            return value.toBool();
        });
    }

    // Absent or null is false.
    Read<bool> optionalBoolean(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        // Any other value still goes through boolean(), so 1 or "yes" is refused instead of being
        // read as false.
        return value.isUndefined() || value.isNull() ? Read<bool>(false) : boolean(key);
    }

    Read<std::optional<QString>> optionalString(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        // Tested before string(), which would refuse both cases. An empty string is a present
        // value and stays one.
        if (value.isUndefined() || value.isNull())
            return std::optional<QString>();
        return then(string(key), [](const QString &text) -> Read<std::optional<QString>> { return std::optional(text); });
    }

    // A JSON number that is a whole 64-bit integer: 1.5 and 1e300 are not.
    Read<qint64> integer(const QString &key) const
    {
        return then(required(key), [&](const QJsonValue &value) -> Read<qint64> {
            // Both conversions give 0 for a value of another type, so the string "5" would pass
            // the comparison as 0 == 0; isDouble() is what refuses it. For 1.5, toInteger() gives
            // 0, which differs from 1.5. An integer past 2^53 keeps its exact value, because
            // `whole` is read as an integer and both sides of the comparison round alike.
            const double number = value.toDouble();
            const qint64 whole = value.toInteger();
            if (!value.isDouble() || !std::isfinite(number) || double(whole) != number)
                return std::unexpected(wrongType(at(key), "a whole number"));
            return whole;
        });
    }

    // An internet date-time with a zone and without fractions of a second.
    Read<QDateTime> date(const QString &key) const
    {
        return then(string(key), [&](const QString &text) -> Read<QDateTime> {
            const std::optional<QDateTime> date = InternetDate::parse(text);
            if (!date)
                return std::unexpected(wrongType(at(key), "a date with a time zone"));
            return *date;
        });
    }

    Read<QUrl> url(const QString &key) const
    {
        return then(string(key), [&](const QString &text) -> Read<QUrl> {
            // Strict mode refuses malformed text that the tolerant default would repair. Validity
            // alone is not enough: "files/a.zip" is a valid URL without a scheme, and isRelative()
            // refuses it. Which scheme and host are acceptable is not decided here.
            const QUrl url(text, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative())
                return std::unexpected(wrongType(at(key), "an absolute URL"));
            return url;
        });
    }

    Read<CatalogObject> object(const QString &key) const
    {
        return then(required(key), [&](const QJsonValue &value) -> Read<CatalogObject> {
            if (!value.isObject())
                return std::unexpected(wrongType(at(key), "an object"));
            return CatalogObject(value.toObject(), at(key));
        });
    }

    Read<QJsonArray> array(const QString &key) const
    {
        return then(required(key), [&](const QJsonValue &value) -> Read<QJsonArray> {
            if (!value.isArray())
                return std::unexpected(wrongType(at(key), "a list"));
            return value.toArray();
        });
    }

    Read<QStringList> strings(const QString &key) const
    {
        return then(array(key), [&](const QJsonArray &array) -> Read<QStringList> {
            QStringList strings;
            for (const QJsonValue &value : array) {
                // One element of another type refuses the whole list, and the message names the
                // list, not the element. An empty list passes.
                if (!value.isString())
                    return std::unexpected(wrongType(at(key), "a list of strings"));
                strings << value.toString();
            }
            return strings;
        });
    }

    // Each element of the list read as an object by `read`.
    template<typename Value, typename Reader>
    Read<QList<Value>> objects(const QString &key, Reader read) const
    {
        // The local hides the method of the same name even in its own initializer, hence `this->`.
        const Read<QJsonArray> array = this->array(key);
        if (!array)
            return std::unexpected(array.error());
        QList<Value> values;
        for (qsizetype index = 0; index < array->size(); ++index) {
            // The index counts from 0, so the third release of the second plug-in is
            // “plugins[1].versions[2]”.
            const QString place = at(key) + QStringLiteral("[%1]").arg(index);
            if (!array->at(index).isObject())
                return std::unexpected(wrongType(place, "an object"));
            const Read<Value> value = read(CatalogObject(array->at(index).toObject(), place));
            // The first bad element ends the read, so a partial list is never returned. Its
            // message already carries the full place.
            if (!value)
                return std::unexpected(value.error());
            values.append(*value);
        }
        return values;
    }

private:
    QString at(const QString &key) const { return placeOf(m_place, key); }

    QJsonObject m_object;
    QString m_place;
};

// Sets `field` from the read value, or keeps the first failure.
template<typename Field>
void take(Field &field, Read<Field> value, std::optional<QString> &failure)
{
    // The arguments of later calls are still evaluated, but their results are dropped. The message
    // therefore names the first wrong key in the order of the take() calls, not in the order of
    // the document.
    if (failure)
        return;
    if (value)
        field = std::move(*value);
    else
        failure = value.error();
}

// The last step of each record reader: fields left at their defaults after a failure never get
// out, because the failure is returned in place of the record.
template<typename Value>
Read<Value> made(Value value, const std::optional<QString> &failure)
{
    if (failure)
        return std::unexpected(*failure);
    return value;
}

// The first three keys must be present, even if their lists are empty. The two read with
// optionalBoolean() may be left out and then stay off.
Read<PluginCatalogCapabilities> capabilities(const CatalogObject &object)
{
    PluginCatalogCapabilities read;
    std::optional<QString> failure;
    take(read.gitWrite, object.boolean(QStringLiteral("gitWrite")), failure);
    take(read.networkHosts, object.strings(QStringLiteral("networkHosts")), failure);
    take(read.secretNames, object.strings(QStringLiteral("secretNames")), failure);
    take(read.terminalRun, object.optionalBoolean(QStringLiteral("terminalRun")), failure);
    take(read.commandsQuery, object.optionalBoolean(QStringLiteral("commandsQuery")), failure);
    return made(read, failure);
}

Read<PluginCatalogRelease> release(const CatalogObject &object)
{
    PluginCatalogRelease read;
    std::optional<QString> failure;
    take(read.version, object.string(QStringLiteral("version")), failure);
    take(read.apiVersion, object.integer(QStringLiteral("apiVersion")), failure);
    take(read.minimumAppVersion, object.optionalString(QStringLiteral("minimumAppVersion")), failure);
    take(read.sizeBytes, object.integer(QStringLiteral("sizeBytes")), failure);
    take(read.sha256, object.string(QStringLiteral("sha256")), failure);
    take(read.publishedAt, object.date(QStringLiteral("publishedAt")), failure);
    take(read.downloadURL, object.url(QStringLiteral("downloadURL")), failure);
    if (!failure) {
        const QString written = object.string(QStringLiteral("downloadURL")).value_or(QString());
        read.writtenScheme = written.left(std::max<qsizetype>(written.indexOf(u':'), 0));
    }
    // If the key is missing or is not an object, capabilities() is not called and the message from
    // object() is kept.
    take(read.capabilities, then(object.object(QStringLiteral("capabilities")), capabilities), failure);
    return made(read, failure);
}

Read<PluginCatalogPublisher> publisher(const CatalogObject &object)
{
    PluginCatalogPublisher read;
    std::optional<QString> failure;
    take(read.slug, object.string(QStringLiteral("slug")), failure);
    take(read.title, object.string(QStringLiteral("title")), failure);
    take(read.verified, object.boolean(QStringLiteral("verified")), failure);
    return made(read, failure);
}

Read<PluginCatalogItem> item(const CatalogObject &object)
{
    PluginCatalogItem read;
    std::optional<QString> failure;
    take(read.id, object.string(QStringLiteral("id")), failure);
    take(read.identifier, object.string(QStringLiteral("identifier")), failure);
    take(read.slug, object.string(QStringLiteral("slug")), failure);
    take(read.title, object.string(QStringLiteral("title")), failure);
    take(read.shortDescription, object.string(QStringLiteral("shortDescription")), failure);
    take(read.publisher, then(object.object(QStringLiteral("publisher")), publisher), failure);
    take(read.currentVersion, object.string(QStringLiteral("currentVersion")), failure);
    // The record type is spelled out because it cannot be deduced from the reader. Releases keep
    // the document's order, which decides what currentRelease() returns when two share a version.
    take(read.versions, object.objects<PluginCatalogRelease>(QStringLiteral("versions"), release), failure);
    return made(read, failure);
}

} // namespace

namespace PluginCatalogDecoding {

std::expected<PluginCatalog, QString> read(const QByteArray &document)
{
    QJsonParseError error;
    // Qt's parser is strict JSON and refuses nesting past a depth of its own.
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("%1 at byte %2.").arg(error.errorString()).arg(error.offset));
    // A list such as [] is sound JSON and gets past the parser. Without this test parsed.object()
    // would give an empty object for it, and the message would blame a missing key.
    if (!parsed.isObject())
        return std::unexpected(QStringLiteral("the document is not an object."));
    const CatalogObject root(parsed.object(), QString());
    PluginCatalog catalog;
    std::optional<QString> failure;
    // The number is only read, not judged: whether this schema is supported is left to the caller.
    take(catalog.schemaVersion, root.integer(QStringLiteral("schemaVersion")), failure);
    take(catalog.generatedAt, root.date(QStringLiteral("generatedAt")), failure);
    take(catalog.plugins, root.objects<PluginCatalogItem>(QStringLiteral("plugins"), item), failure);
    return made(catalog, failure);
}

} // namespace PluginCatalogDecoding
