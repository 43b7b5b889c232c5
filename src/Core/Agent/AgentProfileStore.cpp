/*
 * Answers which models and efforts an agent can be given, from a catalogue in memory that is
 * filled first from the cache file and later by downloads. `options` and `refreshIfStale` both
 * load the file on first use, under the lock. A finished download replaces the catalogue and its
 * time in memory, then writes the file on a pool thread. The state is shared, so a download can
 * tell that the store is gone and a write can outlive it.
 */
#include "Core/Agent/AgentProfileStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/InternetDate.h"
#include "Platform/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QThreadPool>

namespace {

const QString profileCacheName = QStringLiteral("AgentProfiles.json");

QString builtInLabel(const char *text)
{
    return QCoreApplication::translate("AgentProfileStore", text);
}

AgentProfileOption builtInOption(const char *alias, const QString &shown)
{
    return {QString::fromLatin1(alias), shown};
}

} // namespace

// Everything the lock guards, with the folder; a download holds it weakly.
struct AgentProfileStore::State {
    // Set once by the store's constructor, before the state is shared, which is why `folder` may
    // read it without the lock.
    std::optional<QString> directory;
    mutable QMutex lock;
    std::optional<AgentProfileCatalog> cached;
    std::optional<QDateTime> fetchedAt;
    // True from the decision to download until its completion, whether that brings a catalogue or
    // an error.
    bool isFetching = false;
    bool hasLoadedFromDisk = false;

    QString folder() const
    {
        if (directory)
            return *directory;
        const std::expected<QString, AppPaths::Error> support = AppPaths::applicationSupport();
        return support ? *support : AppPaths::temporary() + QStringLiteral("/Halvenor");
    }

    // Under the lock, once: a file that cannot be read or whose catalogue breaks a rule counts
    // as missing.
    void loadOnce()
    {
        // The flag is set before anything is read, so a missing or broken file is not tried again;
        // from then on only a download fills the cache.
        if (std::exchange(hasLoadedFromDisk, true))
            return;
        QFile file(folder() + u'/' + profileCacheName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const std::expected<QJsonObject, JsonError> object = Json::parseObject(file.readAll());
        if (!object)
            return;
        const QJsonValue profile = object->value(u"profile");
        const std::optional<QDateTime> fetched = InternetDate::parse(object->value(u"fetchedAt").toString());
        if (!fetched || !profile.isString())
            return;
        // Strict decoding: damaged Base64 gives no bytes at all instead of skipping the bad
        // characters.
        const auto bytes = QByteArray::fromBase64Encoding(profile.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return;
        // The stored bytes pass the same rules as a fresh download, so an edited or outdated file
        // cannot bring in lists a server could not.
        std::expected<AgentProfileCatalog, AgentProfileError> catalog = AgentProfileCatalog::decode(*bytes);
        if (!catalog)
            return;
        // Set together with the time, and only after every check, so there is never one without
        // the other.
        cached = std::move(*catalog);
        fetchedAt = fetched;
    }

    // Runs without the lock, so readers of the lists don't wait for the disk. A failed write is
    // ignored: the catalogue in memory stays in use, and only a later run of the program lacks the
    // copy.
    void write(const QByteArray &bytes, const QDateTime &when) const
    {
        const QJsonObject object{{QStringLiteral("fetchedAt"), InternetDate::format(when)},
                                 {QStringLiteral("profile"), QString::fromLatin1(bytes.toBase64())}};
        const QString into = folder();
        QDir().mkpath(into);
        static_cast<void>(AtomicFile::write(into + u'/' + profileCacheName, QByteArrayView(Json::writeCompact(object))));
    }
};

AgentProfileStore::AgentProfileStore(std::optional<QString> directory, AgentProfileClient client)
    : m_state(std::make_shared<State>()), m_client(std::move(client))
{
    m_state->directory = std::move(directory);
}

AgentProfileStore::~AgentProfileStore() = default;

AgentProfileStore &AgentProfileStore::shared()
{
    static AgentProfileStore store;
    return store;
}

AgentProfileStore::Options AgentProfileStore::builtIn()
{
    return {{builtInOption("default", builtInLabel("Default")), builtInOption("best", builtInLabel("Best available")), builtInOption("opus", builtInLabel("Opus")),
             builtInOption("sonnet", builtInLabel("Sonnet")), builtInOption("haiku", builtInLabel("Haiku")), builtInOption("fable", builtInLabel("Fable")),
             builtInOption("opusplan", builtInLabel("Opus plan, Sonnet execute")), builtInOption("opus[1m]", builtInLabel("Opus — 1M context")),
             builtInOption("sonnet[1m]", builtInLabel("Sonnet — 1M context")), builtInOption("fable[1m]", builtInLabel("Fable — 1M context"))},
            {builtInOption("auto", builtInLabel("Auto")), builtInOption("low", builtInLabel("Low")), builtInOption("medium", builtInLabel("Medium")), builtInOption("high", builtInLabel("High")),
             builtInOption("xhigh", builtInLabel("Very high")), builtInOption("max", builtInLabel("Maximum"))}};
}

// The lock covers the first load and the copy; the search runs on the copy. An agent the catalogue
// names gets both lists from it, any other gets both built-in ones, never a mixture.
AgentProfileStore::Options AgentProfileStore::options(const QString &agentID)
{
    std::optional<AgentProfileCatalog> catalog;
    {
        const QMutexLocker locked(&m_state->lock);
        m_state->loadOnce();
        catalog = m_state->cached;
    }
    if (catalog)
        if (const std::optional<AgentProfileEntry> entry = catalog->entry(agentID))
            return {entry->models, entry->efforts};
    return builtIn();
}

bool AgentProfileStore::isFetching() const
{
    const QMutexLocker locked(&m_state->lock);
    return m_state->isFetching;
}

QString AgentProfileStore::cacheFile() const
{
    return m_state->folder() + u'/' + profileCacheName;
}

void AgentProfileStore::refreshIfStale()
{
    const QDateTime current = now();
    {
        const QMutexLocker locked(&m_state->lock);
        m_state->loadOnce();
        // A time ahead of now counts as fresh too.
        const bool fresh = m_state->fetchedAt && m_state->fetchedAt->secsTo(current) < staleAfterSeconds;
        // With a limit of 86,400 seconds, a copy 86,399 seconds old is fresh and one of 86,400 is
        // not. A time ahead of now gives a negative age, which is below the limit.
        if (m_state->isFetching || fresh || !m_client.hasHost())
            return;
        // Set under the same lock as the check, so two callers cannot both start a download.
        m_state->isFetching = true;
    }
    const std::weak_ptr<State> weak = m_state;
    // `now` is copied because the store may be gone when the answer comes; the weak pointer then
    // turns the outcome into nothing.
    m_client.load([weak, now = now](const std::expected<AgentProfileClient::Downloaded, AgentProfileError> &outcome) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        // The age counts from the arrival of the document, not from the request.
        const QDateTime when = now();
        {
            const QMutexLocker locked(&state->lock);
            // Cleared on failure too. `fetchedAt` then keeps its old value, so the next call to
            // `refreshIfStale` may try again at once.
            state->isFetching = false;
            if (outcome) {
                state->cached = outcome->catalog;
                state->fetchedAt = when;
            }
        }
        // Holds the state strongly, so that the write still has its folder if the store is
        // destroyed meanwhile.
        if (outcome)
            QThreadPool::globalInstance()->start([state, bytes = outcome->bytes, when] { state->write(bytes, when); });
    });
}
