#pragma once

#include "Core/Agent/CommandLineAgent.h"

#include <QString>

#include <optional>

// What the left sidebar or the right dock shows. Its `id` is the stored and compared form:
// the case name for the plain panels, "cli:" and the agent, "plugin:" and the panel key.
class SidebarPanel {
public:
    enum class Kind {
        files,
        documents,
        bookmarks,
        symbols,
        results,
        agent,
        cli,
        plugin,
    };

    static SidebarPanel files() { return SidebarPanel(Kind::files); }
    static SidebarPanel documents() { return SidebarPanel(Kind::documents); }
    static SidebarPanel bookmarks() { return SidebarPanel(Kind::bookmarks); }
    static SidebarPanel symbols() { return SidebarPanel(Kind::symbols); }
    static SidebarPanel results() { return SidebarPanel(Kind::results); }
    static SidebarPanel agent() { return SidebarPanel(Kind::agent); }
    static SidebarPanel cli(CommandLineAgent agent);
    // `panelKey` is the plug-in id, "/" and the panel id.
    static SidebarPanel plugin(const QString &panelKey);

    Kind kind() const { return m_kind; }
    // The agent of a `cli` panel.
    std::optional<CommandLineAgent> commandLineAgent() const { return m_agent; }
    // The panel key of a `plugin` panel; empty for the others.
    const QString &pluginPanelKey() const { return m_panelKey; }

    QString id() const;

    friend bool operator==(const SidebarPanel &, const SidebarPanel &) = default;

private:
    explicit SidebarPanel(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<CommandLineAgent> m_agent;
    QString m_panelKey;
};

size_t qHash(const SidebarPanel &panel, size_t seed = 0) noexcept;
