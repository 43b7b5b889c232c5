#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace EditorContextTools {

// Why an editor tool did not do what an agent asked. The message is addressed to the agent, who
// reads it as the tool's error result and may ask again; it names the argument, tab or terminal
// at fault.
class Failure {
public:
    enum class Kind {
        noSuchTab,
        ambiguousTab,
        missingArgument,
        badArgument,
        unknownTool,
        notEditable,
        staleRange,
        noSuchTerminal,
        ambiguousTerminal,
        terminalNotRunning,
        terminalNotReading,
        noActiveTab,
        noActiveEditor,
        editRefused,
        changedWhileSearching,
        tooManyWaiting,
    };

    // What is wrong with an argument that was given: a closed list, so that agents meet the same
    // few sentences everywhere.
    class Reason {
    public:
        static Reason mustBeOneOrGreater() { return Reason(Kind::atLeastOne); }
        static Reason mustNotBeBeforeStartLine() { return Reason(Kind::beforeStartLine); }
        static Reason pastEndOfBuffer(qint64 lineCount) { return Reason(Kind::pastEnd, lineCount); }
        static Reason notValidRegularExpression() { return Reason(Kind::invalidPattern); }
        static Reason namesEncryptedVault() { return Reason(Kind::vault); }
        static Reason couldNotOpen() { return Reason(Kind::unopenable); }
        static Reason namesPipeOrDevice() { return Reason(Kind::notRegularFile); }
        static Reason namesFileLargerThan(qint64 byteLimit) { return Reason(Kind::fileTooLarge, byteLimit); }
        static Reason longerThan(qint64 byteLimit) { return Reason(Kind::tooLong, byteLimit); }
        // A search that ran out of time: the window must not wait on an agent's pattern.
        static Reason tookTooLongToSearch() { return Reason(Kind::searchTimedOut); }

        // The words after the argument's name, such as "must be 1 or greater".
        QString text() const;

        friend bool operator==(const Reason &, const Reason &) = default;

    private:
        enum class Kind {
            atLeastOne,
            beforeStartLine,
            pastEnd,
            invalidPattern,
            vault,
            unopenable,
            notRegularFile,
            fileTooLarge,
            tooLong,
            searchTimedOut,
        };
        explicit Reason(Kind kind, qint64 number = 0) : m_kind(kind), m_number(number) {}

        Kind m_kind;
        qint64 m_number;
    };

    static Failure noSuchTab(const QString &tab) { return Failure(Kind::noSuchTab, tab); }
    // `matches` labels the open tabs that `tab` could mean.
    static Failure ambiguousTab(const QString &tab, const QStringList &matches);
    static Failure missingArgument(const QString &name) { return Failure(Kind::missingArgument, name); }
    static Failure badArgument(const QString &name, const Reason &reason);
    static Failure unknownTool(const QString &name) { return Failure(Kind::unknownTool, name); }
    static Failure notEditable(const QString &tabName) { return Failure(Kind::notEditable, tabName); }
    static Failure staleRange(const QString &tabName) { return Failure(Kind::staleRange, tabName); }
    static Failure noSuchTerminal(const QString &terminal) { return Failure(Kind::noSuchTerminal, terminal); }
    // `matches` holds the ids of the open terminals that `terminal` could mean.
    static Failure ambiguousTerminal(const QString &terminal, const QStringList &matches);
    static Failure terminalNotRunning(const QString &terminalName) { return Failure(Kind::terminalNotRunning, terminalName); }
    // The program in the terminal has stopped reading, and what was typed already fills its queue.
    static Failure terminalNotReading(const QString &terminalName) { return Failure(Kind::terminalNotReading, terminalName); }
    static Failure noActiveTab() { return Failure(Kind::noActiveTab); }
    static Failure noActiveEditor() { return Failure(Kind::noActiveEditor); }
    static Failure editRefused() { return Failure(Kind::editRefused); }
    static Failure changedWhileSearching(const QString &tabName) { return Failure(Kind::changedWhileSearching, tabName); }
    // The window has more calls waiting than it takes; `limit` of them.
    static Failure tooManyWaiting(qsizetype limit) { return Failure(Kind::tooManyWaiting, QString::number(limit)); }

    Kind kind() const { return m_kind; }
    QString message() const;

    friend bool operator==(const Failure &, const Failure &) = default;

private:
    explicit Failure(Kind kind, QString subject = {}) : m_kind(kind), m_subject(std::move(subject)) {}
    QString ambiguityMessage(const QString &things, const QString &askAgain) const;

    Kind m_kind;
    // The tab, terminal, argument or tool the failure is about.
    QString m_subject;
    QStringList m_matches;
    std::optional<Reason> m_reason;
};

} // namespace EditorContextTools
