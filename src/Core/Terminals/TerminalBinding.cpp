/*
 * Pairs a terminal's target with a string derived from it, and lets that string alone decide
 * equality and hashing.
 */
#include "Core/Terminals/TerminalBinding.h"

#include <QDir>
#include <QHashFunctions>

#include <utility>

TerminalBinding::TerminalBinding(std::variant<QUuid, QUrl> target, QString id)
    : m_target(std::move(target)), m_id(std::move(id))
{
}

TerminalBinding TerminalBinding::document(const QUuid &documentID)
{
    return {documentID, QStringLiteral("document:") + documentID.toString(QUuid::WithoutBraces).toUpper()};
}

TerminalBinding TerminalBinding::folder(const QUrl &folderURL)
{
    // For example, a URL path of "/home/a/../b/" gives "folder:/home/b", the same id as "/home/b".
    return {folderURL, QStringLiteral("folder:") + QDir::cleanPath(folderURL.path())};
}

std::optional<QUuid> TerminalBinding::documentID() const
{
    if (const QUuid *documentID = std::get_if<QUuid>(&m_target))
        return *documentID;
    return std::nullopt;
}

std::optional<QUrl> TerminalBinding::folderURL() const
{
    if (const QUrl *folderURL = std::get_if<QUrl>(&m_target))
        return *folderURL;
    return std::nullopt;
}

size_t qHash(const TerminalBinding &binding, size_t seed) noexcept
{
    // Hashes what operator== compares; hashing the target instead would separate equal folder
    // bindings in a hash.
    return qHash(binding.id(), seed);
}
