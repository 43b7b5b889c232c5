#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

class JsonWriter;

// Which model and effort one window's conversation asks the agent for. Either half may be
// absent, leaving the agent at its own default; the texts are carried exactly as given.
struct AgentModelChoice {
    std::optional<QString> model;
    std::optional<QString> effort;

    // "--model" and the model, then "--effort" and the effort unless it is exactly "auto".
    QStringList arguments() const;
    // "/model x" and "/effort y" for each half that is present here and differs from `previous`.
    // A half that became absent asks for nothing: the running agent keeps it until it restarts.
    // "auto" is sent like any other effort.
    QStringList commands(const AgentModelChoice &previous) const;
    // The message, trimmed and lowercased, is exactly "/model" or "/effort": the composer opens
    // the model picker instead of sending it.
    static bool opensPicker(const QString &message);

    // {"model": …, "effort": …}, each key only when its half is present.
    void write(JsonWriter &writer) const;
    // A missing key or null leaves its half absent; any other non-text value fails.
    static std::expected<AgentModelChoice, QString> fromJson(const QJsonObject &object);

    friend bool operator==(const AgentModelChoice &, const AgentModelChoice &) = default;
};
