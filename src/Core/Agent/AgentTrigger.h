#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Why a turn of the window's agent starts without the person typing: the dock's review button,
// a save, an open, or the timed check-in. Each words the note shown on the turn's message and
// the prompt the agent is sent.
class AgentTrigger {
public:
    enum Kind { manual, fileSaved, fileOpened, interval };

    static constexpr std::array<Kind, 4> allCases = {manual, fileSaved, fileOpened, interval};

    constexpr AgentTrigger(Kind kind) : m_kind(kind) {}
    constexpr Kind kind() const { return m_kind; }

    // "manual", "fileSaved", "fileOpened", "interval": also the stored form.
    QString rawValue() const;
    // Exact: any other text names no trigger.
    static std::optional<AgentTrigger> fromRawValue(const QString &raw);

    // "After saving a.txt and b.txt", or the note without a name when there are no files.
    QString note(const QStringList &files) const;
    // The message the agent is sent; without files it asks about "the file I am looking at".
    QString prompt(const QStringList &files) const;
    // "", "a", "a and b", "a, b and c", "a, b and 3 other files".
    static QString joinedNames(const QStringList &files);

    friend constexpr bool operator==(AgentTrigger, AgentTrigger) = default;

private:
    Kind m_kind;
};
