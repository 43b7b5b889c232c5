#pragma once

#include "Platform/InstanceChannelError.h"

#include <QByteArray>
#include <QStringList>

#include <expected>
#include <optional>

// What a second launch says to the running instance, and its answer. A request is a header
// line and then each path's bytes followed by a NUL (the one byte a Linux path cannot hold), an
// empty item ending the list; the answer is one line, "ok" or "error" and the message. Only
// absolute paths are taken: the sender resolves relative ones against its own folder, which
// the instance does not know. A request's paths are read without their redundant parts.
namespace InstanceMessage {

// A request larger than this is refused rather than read on.
inline constexpr qsizetype requestLimit = 1 << 20;

QByteArray request(const QStringList &paths);
// Nullopt while `bytes` is the start of a request that is not complete yet.
[[nodiscard]] std::optional<std::expected<QStringList, InstanceChannelError>> readRequest(const QByteArray &bytes);

QByteArray reply(const std::expected<void, InstanceChannelError> &outcome);
// Nullopt while the line is not complete.
[[nodiscard]] std::optional<std::expected<void, InstanceChannelError>> readReply(const QByteArray &bytes);

} // namespace InstanceMessage
