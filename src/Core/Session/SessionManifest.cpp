/*
 * Builds the JSON tree of a session level by level and reads it back by checking each level's type
 * before going into it. Both directions use the same key constants, and toData and fromData only
 * add the step between object and text. Reading fills a local manifest that is returned only once
 * everything has parsed. Types are checked, but not how fields relate: another version, or an
 * activePane beyond the panes, is read as it stands, for the caller to judge.
 */
#include "Core/Session/SessionManifest.h"

#include "Core/Session/SessionRecordJson.h"

#include <QJsonArray>

namespace {

const QString versionKey = QStringLiteral("version");
const QString buffersKey = QStringLiteral("buffers");
const QString panesKey = QStringLiteral("panes");
const QString selectionKey = QStringLiteral("selection");
const QString activePaneKey = QStringLiteral("activePane");

// Already wrapped as unexpected, so that fromJson can return it directly as its own result.
std::unexpected<JsonError> manifestKeyError(const QString &key)
{
    return std::unexpected(SessionRecordJson::missingValue(u"session", key));
}

} // namespace

// A linear search that returns a copy: changing the result leaves the manifest as it was.
std::optional<BufferSnapshot> SessionManifest::buffer(const QUuid &id) const
{
    for (const BufferSnapshot &snapshot : buffers) {
        if (snapshot.id == id)
            return snapshot;
    }
    return std::nullopt;
}

QJsonObject SessionManifest::toJson() const
{
    QJsonArray bufferArray;
    for (const BufferSnapshot &snapshot : buffers)
        bufferArray.append(snapshot.toJson());
    QJsonArray paneArray;
    for (const QList<QUuid> &pane : panes) {
        QJsonArray tabs;
        for (const QUuid &id : pane)
            tabs.append(SessionRecordJson::identifierText(id));
        paneArray.append(tabs);
    }
    QJsonArray selectionArray;
    // A pane without a selection still takes its place, because entries are matched to panes by
    // position. Three panes with nothing selected in the second give [id, null, id]; leaving the
    // null out would hand the third pane's tab to the second.
    for (const std::optional<QUuid> &selected : selection)
        selectionArray.append(selected ? QJsonValue(SessionRecordJson::identifierText(*selected)) : QJsonValue());

    QJsonObject object;
    object.insert(versionKey, version);
    object.insert(buffersKey, bufferArray);
    object.insert(panesKey, paneArray);
    object.insert(selectionKey, selectionArray);
    object.insert(activePaneKey, activePane);
    return object;
}

QByteArray SessionManifest::toData() const
{
    return Json::writeCompact(toJson());
}

std::expected<SessionManifest, JsonError> SessionManifest::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("A saved session is not an object.")});
    const QJsonObject object = value.toObject();
    SessionManifest manifest;

    // The pairs hold pointers, so that storing through `field` fills the manifest itself.
    for (const auto &[key, field] : {std::pair{&versionKey, &manifest.version},
                                     std::pair{&activePaneKey, &manifest.activePane}}) {
        const auto number = Json::wholeNumber(object.value(*key));
        if (!number)
            return manifestKeyError(*key);
        *field = *number;
    }

    // A missing key gives an undefined value, which is not an array, so it fails like a wrong type
    // does. An empty array passes and leaves the list empty.
    const QJsonValue buffers = object.value(buffersKey);
    if (!buffers.isArray())
        return manifestKeyError(buffersKey);
    for (const QJsonValue &element : buffers.toArray()) {
        auto snapshot = BufferSnapshot::fromJson(element);
        if (!snapshot)
            return std::unexpected(snapshot.error());
        manifest.buffers.append(std::move(*snapshot));
    }

    const QJsonValue panes = object.value(panesKey);
    if (!panes.isArray())
        return manifestKeyError(panesKey);
    for (const QJsonValue &element : panes.toArray()) {
        if (!element.isArray())
            return manifestKeyError(panesKey);
        QList<QUuid> tabs;
        for (const QJsonValue &tab : element.toArray()) {
            const auto id = SessionRecordJson::identifier(tab);
            if (!id)
                return manifestKeyError(panesKey);
            tabs.append(*id);
        }
        manifest.panes.append(std::move(tabs));
    }

    const QJsonValue selection = object.value(selectionKey);
    if (!selection.isArray())
        return manifestKeyError(selectionKey);
    for (const QJsonValue &element : selection.toArray()) {
        // Tested before the identifier is read, since identifier() takes only strings and a null
        // would otherwise fail the whole manifest.
        if (element.isNull()) {
            manifest.selection.append(std::nullopt);
            continue;
        }
        const auto id = SessionRecordJson::identifier(element);
        if (!id)
            return manifestKeyError(selectionKey);
        manifest.selection.append(*id);
    }
    return manifest;
}

std::expected<SessionManifest, JsonError> SessionManifest::fromData(const QByteArray &data)
{
    const auto object = Json::parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    return fromJson(*object);
}
