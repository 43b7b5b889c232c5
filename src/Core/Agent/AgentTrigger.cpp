/*
 * Describes why the agent was asked to look at something, in three forms: a stable name that can
 * be stored and read back, a short note, and the prompt itself. note() and prompt() both take the
 * file list through joinedNames(), so the two name the files alike, and each has its own wording
 * for an empty list. The kind is the only state the methods read.
 */
#include "Core/Agent/AgentTrigger.h"

// fromRawValue() compares against these strings, so changing one makes values stored under the old
// name unreadable.
QString AgentTrigger::rawValue() const
{
    switch (m_kind) {
    case manual:
        return QStringLiteral("manual");
    case fileSaved:
        return QStringLiteral("fileSaved");
    case fileOpened:
        return QStringLiteral("fileOpened");
    case interval:
        return QStringLiteral("interval");
    }
    return {};
}

// Searches by producing each kind's name, so there is no second table to keep in step. A new kind
// must be in `allCases` to be found; the match is exact, including case, and an unknown name gives
// none.
std::optional<AgentTrigger> AgentTrigger::fromRawValue(const QString &raw)
{
    for (const Kind kind : allCases)
        if (AgentTrigger(kind).rawValue() == raw)
            return AgentTrigger(kind);
    return std::nullopt;
}

// Up to three files are named in full; beyond that the first two are named and the rest counted.
// Five files a to e give "a, b and 3 other files".
QString AgentTrigger::joinedNames(const QStringList &files)
{
    switch (files.size()) {
    case 0:
        return {};
    case 1:
        return files.at(0);
    case 2:
        return files.at(0) + QStringLiteral(" and ") + files.at(1);
    case 3:
        return files.at(0) + QStringLiteral(", ") + files.at(1) + QStringLiteral(" and ") + files.at(2);
    default:
        // At least four files get here, so the count is 2 or more and the plural always fits.
        return files.at(0) + QStringLiteral(", ") + files.at(1) + QStringLiteral(" and ") +
               QString::number(files.size() - 2) + QStringLiteral(" other files");
    }
}

QString AgentTrigger::note(const QStringList &files) const
{
    // Empty for an empty list, which picks the wording without names; otherwise the phrase would
    // end in a dangling "After saving ".
    const QString names = joinedNames(files);
    const bool none = names.isEmpty();
    switch (m_kind) {
    case manual:
        return none ? QStringLiteral("You asked from the dock") : QStringLiteral("You asked about ") + names;
    case fileSaved:
        return none ? QStringLiteral("After a save") : QStringLiteral("After saving ") + names;
    case fileOpened:
        return none ? QStringLiteral("After opening a file") : QStringLiteral("After opening ") + names;
    case interval:
        return none ? QStringLiteral("On the timer") : QStringLiteral("On the timer, looking at ") + names;
    }
    // Reached only if the kind matches no case. With no `default` in the switch, a compiler can
    // warn about a kind that was added but not handled.
    return {};
}

// Written in the user's voice, since it is sent as their request, while note() speaks to the user.
QString AgentTrigger::prompt(const QStringList &files) const
{
    const QString names = joinedNames(files);
    const QString file = names.isEmpty() ? QStringLiteral("the file I am looking at") : names;
    switch (m_kind) {
    case manual:
        // "As it stands in the editor" points the agent at the live buffer, unsaved edits
        // included, rather than at the copy on disk.
        return QStringLiteral("Read ") + file +
               QStringLiteral(" as it stands in the editor and tell me anything worth knowing about it \u2014 a bug, "
                              "something half-finished, something that will not do what it looks like it does. Be "
                              "brief.");
    case fileSaved:
        return QStringLiteral("I have just saved ") + file +
               QStringLiteral(". Read it as it stands in the editor and tell me if anything is wrong with what "
                              "changed. Be brief, and if nothing stands out say so in one line.");
    case fileOpened:
        return QStringLiteral("I have just opened ") + file +
               QStringLiteral(". In a short paragraph, tell me what it is and anything I should know before editing "
                              "it.");
    case interval:
        // A timer can fire when little has changed, so the prompt allows for an answer that there
        // is nothing to add.
        return QStringLiteral("Check in on what I am working on: read ") + file +
               QStringLiteral(" as it stands in the editor and say anything worth saying about where it has got to. "
                              "Be brief, and if there is nothing useful to add, say only that.");
    }
    return {};
}
