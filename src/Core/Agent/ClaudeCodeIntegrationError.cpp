/*
 * Turns an error's kind, path and detail into a sentence for the user, with the path in curly
 * quotes. The detail is a link's target for one kind and the system's reason for two others; the
 * remaining kinds ignore it.
 */
#include "Core/Agent/ClaudeCodeIntegrationError.h"

QString ClaudeCodeIntegrationError::message() const
{
    const QString named = QStringLiteral("“") + m_path + QStringLiteral("”");
    switch (m_kind) {
    case Kind::unreadableSettings:
    case Kind::unreadableConfiguration:
        return named + QStringLiteral(" is not valid JSON, so it was left untouched.");
    case Kind::notPlainJson:
        return named + QStringLiteral(" holds comments or other additions to plain JSON that rewriting it would "
                                      "lose, so it was left untouched.");
    case Kind::outsideHome:
        // An empty detail means the link could not be followed, so there is no target to name.
        if (m_detail.isEmpty())
            return named + QStringLiteral(" is a symbolic link that leads nowhere, so it was left untouched.");
        return named + QStringLiteral(" leads to “") + m_detail +
               QStringLiteral("”, outside your home folder, so it was left untouched.");
    case Kind::folder:
        return QStringLiteral("The folder ") + named + QStringLiteral(" could not be made: ") + m_detail;
    case Kind::write:
        return named + QStringLiteral(" could not be written. ") + m_detail;
    case Kind::relayWithoutUnixSockets:
        return named + QStringLiteral(" cannot open Unix domain sockets; install the package netcat-openbsd.");
    }
    // Reached only if m_kind holds a value outside its enumerators, as each of them returns above.
    return {};
}
