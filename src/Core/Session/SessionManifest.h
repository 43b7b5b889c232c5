#pragma once

#include "Core/Session/BufferSnapshot.h"
#include "Platform/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <expected>
#include <optional>

// The saved session of one window: its buffers, the tabs of each editor pane, each pane's
// selected tab and the active pane. Stored as compact JSON text under the window's
// "sessionManifest" key.
struct SessionManifest {
    // The writer always writes 1; a session is restored only from 1.
    qint64 version = 1;
    QList<BufferSnapshot> buffers;
    // Per pane, in pane order, the identifiers of its tabs in tab order.
    QList<QList<QUuid>> panes;
    // Per pane, its selected tab; none when it selects nothing the session keeps.
    QList<std::optional<QUuid>> selection;
    // Index of the active pane in `panes`, from 0.
    qint64 activePane = 0;

    // The first buffer with that identifier.
    std::optional<BufferSnapshot> buffer(const QUuid &id) const;

    // The keys are the field names; identifiers are in their upper-case canonical form and a
    // pane without a selection is null.
    QJsonObject toJson() const;
    // The compact UTF-8 JSON text that the window's defaults keep.
    QByteArray toData() const;

    // Every key is required with its JSON type; one bad buffer or identifier fails the whole
    // manifest. Other keys are ignored.
    [[nodiscard]] static std::expected<SessionManifest, JsonError> fromJson(const QJsonValue &value);
    [[nodiscard]] static std::expected<SessionManifest, JsonError> fromData(const QByteArray &data);

    friend bool operator==(const SessionManifest &, const SessionManifest &) = default;
};
