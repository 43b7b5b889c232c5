/*
 * Converts a journal's header, three whole numbers describing its base, to a JSON object and back.
 * Reading requires all three and returns an error naming the first key that does not fit, so no
 * header comes back partly filled.
 */
#include "Core/Session/JournalHeader.h"

#include <limits>

namespace {

const QString baseRevisionKey = QStringLiteral("baseRevision");
const QString baseLengthKey = QStringLiteral("baseLength");
const QString baseChecksumKey = QStringLiteral("baseChecksum");

JsonError headerError(const QString &key)
{
    return JsonError{QStringLiteral("A journal header has no whole number under \"%1\".").arg(key)};
}

} // namespace

QJsonObject JournalHeader::toJson() const
{
    QJsonObject object;
    object.insert(baseRevisionKey, baseRevision);
    object.insert(baseLengthKey, baseLength);
    // QJsonValue takes no unsigned 32-bit number without ambiguity; in 64 bits the highest
    // checksum stays positive, 0xFFFFFFFF as 4294967295.
    object.insert(baseChecksumKey, static_cast<qint64>(baseChecksum));
    return object;
}

std::expected<JournalHeader, JsonError> JournalHeader::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("A journal header is not an object.")});
    const QJsonObject object = value.toObject();

    JournalHeader header;
    for (const auto &[key, field] : {std::pair{&baseRevisionKey, &header.baseRevision},
                                     std::pair{&baseLengthKey, &header.baseLength}}) {
        const auto number = Json::wholeNumber(object.value(*key));
        if (!number)
            return std::unexpected(headerError(*key));
        *field = *number;
    }
    const auto checksum = Json::wholeNumber(object.value(baseChecksumKey));
    // Checked while still 64 bits wide: after the cast, 4294967296 would have become 0 and passed
    // for a real checksum.
    if (!checksum || *checksum < 0 || *checksum > std::numeric_limits<quint32>::max())
        return std::unexpected(headerError(baseChecksumKey));
    header.baseChecksum = static_cast<quint32>(*checksum);
    return header;
}
