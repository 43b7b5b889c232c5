/*
 * Builds the failures that carry more than a subject, and words every failure as an English
 * sentence. A failure keeps its kind and raw details, and message() composes the text anew from
 * them on each call. For a bad argument it wraps the fragment from Reason::text(), and for the two
 * ambiguous kinds it goes through ambiguityMessage(). Nothing here changes a failure once its
 * factory has returned it.
 */
#include "Core/EditorTools/EditorContextToolsFailure.h"

namespace EditorContextTools {

// A fragment without capital or full stop, since message() puts the argument's name before it and
// the stop after it. pastEndOfBuffer(40) on start_line reads: Argument “start_line” is past the
// end of a buffer with 40 lines.
QString Failure::Reason::text() const
{
    switch (m_kind) {
    case Kind::atLeastOne:
        return QStringLiteral("must be 1 or greater");
    case Kind::beforeStartLine:
        return QStringLiteral("must not be before start_line");
    case Kind::pastEnd:
        return QStringLiteral("is past the end of a buffer with %1 lines").arg(m_number);
    case Kind::invalidPattern:
        return QStringLiteral("is not a valid regular expression");
    case Kind::vault:
        return QStringLiteral("names an encrypted vault, which only a person can open");
    case Kind::unopenable:
        return QStringLiteral("names something this editor could not open");
    case Kind::notRegularFile:
        return QStringLiteral("names a pipe, socket or device rather than a file");
    case Kind::fileTooLarge:
        return QStringLiteral("names a file larger than %1 bytes, which only a person can choose to open").arg(m_number);
    case Kind::tooLong:
        return QStringLiteral("is longer than %1 bytes").arg(m_number);
    case Kind::searchTimedOut:
        return QStringLiteral("took too long to search; make it simpler");
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new kind has no sentence.
    return {};
}

Failure Failure::ambiguousTab(const QString &tab, const QStringList &matches)
{
    Failure failure(Kind::ambiguousTab, tab);
    failure.m_matches = matches;
    return failure;
}

// The only factory that sets m_reason; for other kinds it stays empty.
Failure Failure::badArgument(const QString &name, const Reason &reason)
{
    Failure failure(Kind::badArgument, name);
    failure.m_reason = reason;
    return failure;
}

Failure Failure::ambiguousTerminal(const QString &terminal, const QStringList &matches)
{
    Failure failure(Kind::ambiguousTerminal, terminal);
    failure.m_matches = matches;
    return failure;
}

// Joined with + rather than arg(), so a “%1” inside a tab's name stays as it is. The subject
// main.cpp with matches a/main.cpp and b/main.cpp gives: “main.cpp” matches 2 open tabs
// (a/main.cpp, b/main.cpp), then askAgain.
QString Failure::ambiguityMessage(const QString &things, const QString &askAgain) const
{
    return QStringLiteral("“") + m_subject + QStringLiteral("” matches ") + QString::number(m_matches.size()) + QLatin1Char(' ') + things
        + QStringLiteral(" (") + m_matches.join(QStringLiteral(", ")) + QStringLiteral("). ") + askAgain;
}

QString Failure::message() const
{
    switch (m_kind) {
    case Kind::noSuchTab:
        return QStringLiteral("No open tab matches “") + m_subject
            + QStringLiteral("”. It may have been closed; call open_tabs for what is open now.");
    case Kind::ambiguousTab:
        return ambiguityMessage(QStringLiteral("open tabs"), QStringLiteral("Ask again with a full path."));
    case Kind::missingArgument:
        return QStringLiteral("Missing required argument “") + m_subject + QStringLiteral("”.");
    case Kind::badArgument:
        return QStringLiteral("Argument “") + m_subject + QStringLiteral("” ") + (m_reason ? m_reason->text() : QString())
            + QLatin1Char('.');
    case Kind::unknownTool:
        return QStringLiteral("No such tool “") + m_subject + QStringLiteral("”.");
    case Kind::notEditable:
        return QStringLiteral("“") + m_subject
            + QStringLiteral("” cannot be edited: it is read-only, or it is a view the editor generated rather than a file.");
    // replaceLines returns this before it applies the edit, and only when the call carried
    // expected_text.
    case Kind::staleRange:
        return QStringLiteral("The lines in “") + m_subject
            + QStringLiteral("” are not what expected_text said they were. The buffer has changed since it was read; "
                             "read it again before editing.");
    case Kind::noSuchTerminal:
        return QStringLiteral("No open terminal matches “") + m_subject
            + QStringLiteral("”. It may have been closed; call list_terminals for what is open now.");
    case Kind::ambiguousTerminal:
        return ambiguityMessage(QStringLiteral("open terminals"), QStringLiteral("Ask again with its id."));
    case Kind::terminalNotRunning:
        return QStringLiteral("The shell in “") + m_subject
            + QStringLiteral("” has exited; restart it before sending it anything.");
    case Kind::terminalNotReading:
        return QStringLiteral("“") + m_subject + QStringLiteral("” is not reading what is typed; nothing was sent.");
    case Kind::noActiveTab:
        return QStringLiteral("This window has no tab in front.");
    case Kind::noActiveEditor:
        return QStringLiteral("This window's front tab has no editor on screen yet.");
    // Covers both ways apply() fails in the editing tools: the document has no session, or the
    // session's replace returned false.
    case Kind::editRefused:
        return QStringLiteral("The editor refused the edit.");
    case Kind::changedWhileSearching:
        return QStringLiteral("“") + m_subject + QStringLiteral("” changed while it was being searched; search again.");
    // The subject here is the limit already turned into digits by tooManyWaiting(), not a name, so
    // it stands without quotation marks.
    case Kind::tooManyWaiting:
        return QStringLiteral("This window already has ") + m_subject
            + QStringLiteral(" tool calls waiting; wait for their answers before sending more.");
    }
    return {};
}

} // namespace EditorContextTools
