/*
 * Builds the two panel kinds that carry extra data and turns a panel into its text id, which also
 * feeds the hash.
 */
#include "Core/Window/SidebarPanel.h"

#include <QHash>

SidebarPanel SidebarPanel::cli(CommandLineAgent agent)
{
    SidebarPanel panel(Kind::cli);
    panel.m_agent = agent;
    return panel;
}

SidebarPanel SidebarPanel::plugin(const QString &panelKey)
{
    SidebarPanel panel(Kind::plugin);
    panel.m_panelKey = panelKey;
    return panel;
}

QString SidebarPanel::id() const
{
    switch (m_kind) {
    case Kind::files:
        return QStringLiteral("files");
    case Kind::documents:
        return QStringLiteral("documents");
    case Kind::bookmarks:
        return QStringLiteral("bookmarks");
    case Kind::symbols:
        return QStringLiteral("symbols");
    case Kind::results:
        return QStringLiteral("results");
    case Kind::agent:
        return QStringLiteral("agent");
    case Kind::cli:
        // Only cli() makes this kind and it sets the agent, so the optional holds a value here.
        return QStringLiteral("cli:") + CommandLineAgents::rawValue(*m_agent);
    case Kind::plugin:
        return QStringLiteral("plugin:") + m_panelKey;
    }
    return {};
}

size_t qHash(const SidebarPanel &panel, size_t seed) noexcept
{
    // Equal panels have equal ids, so this hash agrees with operator==.
    return qHash(panel.id(), seed);
}
