#pragma once

#include <QString>

#include <optional>

// One model alias or effort level the agent can be given, with the name a picker shows.
struct AgentProfileOption {
    // What the agent is handed: "opus", "high".
    QString alias;
    // Absent or empty: the picker shows the alias.
    std::optional<QString> label;

    // A letter or digit, then up to 63 letters, digits, ".", "_", "+", "[", "]" or "-" (ASCII).
    static inline const QString aliasPattern = QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+\\[\\]-]{0,63}$");
    static constexpr qsizetype longestLabel = 48;

    static bool isValidAlias(const QString &alias);
    // At most 48 user-perceived characters, none of them a control or format character.
    static bool isValidLabel(const QString &label);

    friend bool operator==(const AgentProfileOption &, const AgentProfileOption &) = default;
};
