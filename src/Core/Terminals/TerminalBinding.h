#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

// What a terminal belongs to: a document tab or a folder. Two bindings are the same binding
// exactly when their `id`s are equal, so two spellings of one folder path share a terminal.
class TerminalBinding {
public:
    static TerminalBinding document(const QUuid &documentID);
    static TerminalBinding folder(const QUrl &folderURL);

    // "document:" and the tab's UUID in upper case without braces, or "folder:" and the folder's
    // path with "." and ".." taken out. Symbolic links are not followed, so that making a
    // binding never waits on the disk and a folder opened through a link keeps that path.
    const QString &id() const { return m_id; }
    bool isFolder() const { return std::holds_alternative<QUrl>(m_target); }

    std::optional<QUuid> documentID() const;
    // The folder's URL as it was given, not as `id` spells its path.
    std::optional<QUrl> folderURL() const;

    friend bool operator==(const TerminalBinding &left, const TerminalBinding &right)
    {
        return left.m_id == right.m_id;
    }

private:
    TerminalBinding(std::variant<QUuid, QUrl> target, QString id);

    std::variant<QUuid, QUrl> m_target;
    QString m_id;
};

size_t qHash(const TerminalBinding &binding, size_t seed = 0) noexcept;

template <>
struct std::hash<TerminalBinding> {
    size_t operator()(const TerminalBinding &binding) const noexcept { return qHash(binding); }
};
