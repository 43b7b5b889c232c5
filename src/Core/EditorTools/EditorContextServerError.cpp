/*
 * Turns each kind of failure into text for the person: folder and system-call messages pass
 * through unchanged, while a path that is too long is quoted inside a sentence.
 */
#include "Core/EditorTools/EditorContextServerError.h"

QString EditorContextServerError::message() const
{
    switch (m_kind) {
    case Kind::folder:
    case Kind::systemCall:
        return m_detail;
    case Kind::socketPathTooLong:
        return QStringLiteral("“") + m_detail + QStringLiteral("” is too long to be a Unix domain socket path.");
    case Kind::unavailableInThisEdition:
        return QStringLiteral("The Claude Code bridge is not available in the store edition of Halvenor.");
    }
    return {};
}
