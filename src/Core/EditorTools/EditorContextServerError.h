#pragma once

#include "Platform/UnixSocketError.h"

#include <QString>

// Why a window's editor-tools server could not listen. The message is the window's failure
// text for its editor tools, shown to the person.
class EditorContextServerError {
public:
    enum class Kind {
        // The socket's folder could not be made, or is not ours alone.
        folder,
        socketPathTooLong,
        systemCall,
        unavailableInThisEdition,
    };

    static EditorContextServerError folder(const QString &message) { return {Kind::folder, message}; }
    static EditorContextServerError socketPathTooLong(const QString &path) { return {Kind::socketPathTooLong, path}; }
    static EditorContextServerError systemCall(const UnixSocketError &error) { return {Kind::systemCall, error.message()}; }
    static EditorContextServerError unavailableInThisEdition() { return {Kind::unavailableInThisEdition, {}}; }

    Kind kind() const { return m_kind; }
    QString message() const;

    friend bool operator==(const EditorContextServerError &, const EditorContextServerError &) = default;

private:
    EditorContextServerError(Kind kind, QString detail) : m_kind(kind), m_detail(std::move(detail)) {}

    Kind m_kind;
    // The folder's message, the path, or the failed call's message.
    QString m_detail;
};
