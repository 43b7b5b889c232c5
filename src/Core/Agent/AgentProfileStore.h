#pragma once

#include "Core/Agent/AgentProfileCatalog.h"
#include "Core/Agent/AgentProfileClient.h"
#include "Core/Agent/AgentProfileOption.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The shared cache of the agent model catalogue: the last good download, kept in
// "AgentProfiles.json" of the program's data folder with the time it came and the bytes as
// received, and the built-in lists for an agent no good catalogue names. A download runs only
// when the copy is missing or a day old, one at a time; it fails silently, leaving the lists as
// they were. The lists may be read on any thread; refreshing starts on the main thread.
class AgentProfileStore {
public:
    struct Options {
        QList<AgentProfileOption> models;
        QList<AgentProfileOption> efforts;
        friend bool operator==(const Options &, const Options &) = default;
    };

    // `directory`: where the cache file lives; without one, the program's data folder. Nothing
    // is read or made on disk until the lists or a refresh are first asked for.
    explicit AgentProfileStore(std::optional<QString> directory = std::nullopt, AgentProfileClient client = AgentProfileClient());
    ~AgentProfileStore();

    // The store of the program, with its built-in catalogue host.
    static AgentProfileStore &shared();

    // The catalogue's lists for the agent, else the built-in ones.
    Options options(const QString &agentID);
    // Starts a download when the cached catalogue is missing or at least a day old and none
    // runs; returns at once.
    void refreshIfStale();
    bool isFetching() const;
    QString cacheFile() const;

    static Options builtIn();
    static constexpr qint64 staleAfterSeconds = 86'400;

    // Where the time comes from; tests set their own.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    struct State;

private:
    std::shared_ptr<State> m_state;
    AgentProfileClient m_client;
};
