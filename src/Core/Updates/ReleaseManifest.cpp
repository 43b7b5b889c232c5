/*
 * Turns the release site's JSON into a vetted manifest and compares version numbers. decode()
 * first has decoded() check that each field is there and of its type, then vettingRefusal() judge
 * the values; text that cannot be decoded is a failure, while a well-formed manifest with
 * unacceptable values is a refusal. components() is the one reading of a version, used both for
 * vetting and by isNewer(), so a vetted version can be compared. The running version comes from
 * the application, the host and address from the current settings.
 */
#include "Core/Updates/ReleaseManifest.h"

#include "Core/Updates/UpdateSettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The largest integer a JSON number carries exactly in every decoder.
constexpr qint64 largestExactInteger = qint64(1) << 53;

UpdateError decodingError(const QString &text)
{
    return UpdateError::failure(text);
}

UpdateError missingOrMistyped(const QString &key, const char *type)
{
    return decodingError(QStringLiteral("The release manifest’s “%1” is missing or not %2.").arg(key, QLatin1String(type)));
}

std::expected<QString, UpdateError> stringValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::unexpected(missingOrMistyped(key, "a string"));
    return value.toString();
}

// Qt keeps a JSON number as a 64-bit integer or as a double, and both are taken when whole: 1000
// and 1e3 give 1000, 1.5 is refused. Beyond 2^53 either way, 9007199254740993 for example, the
// number is refused, as a double could have rounded it.
std::expected<qint64, UpdateError> integerValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::unexpected(missingOrMistyped(key, "a number"));
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong) {
        const qint64 integer = number.toLongLong();
        if (integer >= -largestExactInteger && integer <= largestExactInteger)
            return integer;
    } else if (const double real = value.toDouble(); std::isfinite(real) && std::trunc(real) == real
                                                     && std::abs(real) <= double(largestExactInteger)) {
        return qint64(real);
    }
    return std::unexpected(missingOrMistyped(key, "a whole number"));
}

// The manifest, with its address as written.
std::expected<std::pair<ReleaseManifest, QString>, UpdateError> decoded(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(decodingError(QStringLiteral("The release manifest is not valid JSON (%1 at byte %2).")
                                                 .arg(error.errorString())
                                                 .arg(error.offset)));
    if (!document.isObject())
        return std::unexpected(decodingError(QStringLiteral("The release manifest is not a JSON object.")));
    const QJsonObject object = document.object();
    // In the order of the fields, so that the first fault named is the first field's.
    const auto version = stringValue(object, u"version"_qs);
    // A failed value is handed on as the next one's result, so one test at the end of the chain
    // finds the earliest error: without "version", build and sha256 both carry the complaint about
    // "version".
    const auto build = version ? stringValue(object, u"build"_qs) : version;
    const auto sha256 = build ? stringValue(object, u"sha256"_qs) : build;
    if (!sha256)
        return std::unexpected(sha256.error());
    const auto sizeBytes = integerValue(object, u"sizeBytes"_qs);
    if (!sizeBytes)
        return std::unexpected(sizeBytes.error());
    const auto size = stringValue(object, u"size"_qs);
    const auto url = size ? stringValue(object, u"url"_qs) : size;
    if (!url)
        return std::unexpected(url.error());
    ReleaseManifest manifest {*version, *build, *sha256, *sizeBytes, *size, {}};
    // Strict mode refuses a malformed address where the default mode would try to repair it.
    manifest.url = QUrl(*url, QUrl::StrictMode);
    if (url->isEmpty() || !manifest.url.isValid())
        return std::unexpected(decodingError(QStringLiteral("The release manifest’s “url” is not a URL.")));
    // The text goes along with the parsed URL because vetting looks at the scheme's original
    // spelling, which QUrl does not keep.
    return std::pair {manifest, *url};
}

// The scheme as written: QUrl lower-cases it, and "HTTPS:" is not what the site publishes.
bool isHttpsAsWritten(const QUrl &url, const QString &written)
{
    return written.startsWith(u"https:") && url.scheme() == u"https";
}

// True for empty text, so the caller tests the length as well.
bool isLowerHex(const QString &text)
{
    return std::ranges::all_of(text, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Gives the first objection, in the order address, checksum, size, version; none when all hold.
// The host must match in full, so a subdomain of the download host is refused, and downloadHost
// itself must be given in lower case.
std::optional<QString> vettingRefusal(const ReleaseManifest &manifest, const QString &writtenUrl, const QString &downloadHost)
{
    if (!isHttpsAsWritten(manifest.url, writtenUrl) || manifest.url.host().isEmpty() || manifest.url.host().toLower() != downloadHost)
        return QStringLiteral("the manifest points somewhere other than ") + downloadHost;
    // A SHA-256 is 32 bytes, two hex digits each. Capital digits are refused, so a vetted checksum
    // has one spelling.
    if (manifest.sha256.size() != 64 || !isLowerHex(manifest.sha256))
        return QStringLiteral("the manifest's checksum is not a SHA-256");
    // Both ends are allowed: 1 byte and exactly largestArchive pass, 0 does not. The download
    // later uses this size as its limit.
    if (manifest.sizeBytes < 1 || manifest.sizeBytes > ReleaseManifest::largestArchive)
        return QStringLiteral("the manifest describes a %1-byte download").arg(manifest.sizeBytes);
    if (!ReleaseManifest::components(manifest.version))
        return u"“"_qs + manifest.version + u"” is not a version number"_qs;
    return std::nullopt;
}

// A base-10 integer with at most one leading sign, nothing else, that fits 64 bits.
std::optional<qint64> integer(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Catches empty text and a sign standing alone.
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before multiplying. The largest value ends in 5807: with
        // 922337203685477580 read so far, a 7 still fits, while an 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // The magnitude is at most the largest qint64, so negating it cannot overflow.
    return negative ? -value : value;
}

} // namespace

// The host is a parameter, so a manifest can be vetted against another than the configured one.
// Callers get a manifest only when it passed both steps.
std::expected<ReleaseManifest, UpdateError> ReleaseManifest::decode(const QByteArray &bytes, const QString &downloadHost)
{
    const auto manifest = decoded(bytes);
    if (!manifest)
        return std::unexpected(manifest.error());
    if (const std::optional<QString> refusal = vettingRefusal(manifest->first, manifest->second, downloadHost))
        return std::unexpected(UpdateError::refusal(*refusal));
    return manifest->first;
}

std::expected<ReleaseManifest, UpdateError> ReleaseManifest::decode(const QByteArray &bytes)
{
    return decode(bytes, downloadHost());
}

std::optional<QList<qint64>> ReleaseManifest::components(const QString &version)
{
    // Empty pieces are kept by the split and then refused by integer(), so "", "1..2" and "1.2."
    // are no versions. One to four numbers are accepted.
    const QList<QStringView> pieces = QStringView(version).split(u'.');
    if (pieces.isEmpty() || pieces.size() > 4)
        return std::nullopt;
    QList<qint64> numbers;
    for (QStringView piece : pieces) {
        const std::optional<qint64> number = integer(piece);
        if (!number || *number < 0)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

// Compares number by number, not as text: 1.10 is newer than 1.9. Where either version cannot be
// read the answer is no, so an odd version never counts as an update.
bool ReleaseManifest::isNewer(const QString &candidate, const QString &reference)
{
    const std::optional<QList<qint64>> left = components(candidate);
    const std::optional<QList<qint64>> right = components(reference);
    if (!left || !right)
        return false;
    for (qsizetype index = 0; index < std::max(left->size(), right->size()); ++index) {
        const qint64 mine = left->value(index, 0);
        const qint64 theirs = right->value(index, 0);
        if (mine != theirs)
            return mine > theirs;
    }
    return false;
}

QString ReleaseManifest::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // Without a version set, "0" still parses, and any release with a number above zero is newer
    // than it; an empty text would make isNewer() answer no each time.
    return version.isEmpty() ? QStringLiteral("0") : version;
}

QString ReleaseManifest::downloadHost()
{
    return UpdateSettings::current().downloadHost;
}

QUrl ReleaseManifest::endpoint()
{
    return UpdateSettings::current().manifestUrl;
}
