/*
 * Runs each read on a small thread pool and takes its answer through a shared future, waiting at
 * most one frame. Once a read is done, a call queued to the application's thread runs
 * State::landed(), which takes the key out of the running reads, stores the answer and asks for a
 * refresh if a different one was given out earlier. The maps are touched only there and in
 * answer(), so they need no lock; the worker holds just the promise and a weak pointer to the
 * state.
 */
#include "Core/Plugins/RepositoryReadCache.h"

#include "Platform/NotificationHub.h"

#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>

struct RepositoryReadCache::State {
    QHash<QString, QVariant> answers;
    QHash<QString, std::shared_future<QVariant>> running;
    // Reads whose caller got an older answer than the one still coming.
    QHash<QString, QVariant> givenEarly;

    void landed(const QString &key, const QVariant &value)
    {
        running.remove(key);
        // The whole store is emptied rather than one entry dropped: with 256 answers held, the
        // next to land is left as the only one.
        if (answers.size() >= mostAnswers)
            answers.clear();
        answers.insert(key, value);
        const auto early = givenEarly.find(key);
        if (early == givenEarly.end())
            return;
        const bool changed = *early != value;
        givenEarly.erase(early);
        if (changed)
            emit NotificationHub::shared().pluginPanelsNeedRefresh();
    }
};

namespace {

// Reads of their own: in the global pool they could wait behind a plug-in's two-minute fetch.
QThreadPool &pool()
{
    // Never deleted, because a QThreadPool's destructor waits for its running reads and would hold
    // up the exit.
    static QThreadPool *const made = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(4);
        return threads;
    }();
    return *made;
}

} // namespace

RepositoryReadCache::RepositoryReadCache() : m_state(std::make_shared<State>()) {}

RepositoryReadCache::~RepositoryReadCache() = default;

QVariant RepositoryReadCache::answer(const QString &key, Read read)
{
    auto running = m_state->running.find(key);
    if (running == m_state->running.end()) {
        auto promise = std::make_shared<std::promise<QVariant>>();
        running = m_state->running.insert(key, promise->get_future().share());
        pool().start([read = std::move(read), promise, key, state = std::weak_ptr(m_state)] {
            QVariant value;
            try {
                value = read();
            } catch (...) {
                // A read that failed answers nothing, as one that found nothing.
            }
            // Set before the queued call, since a caller waiting in answer() blocks the very event
            // loop that would deliver it.
            promise->set_value(value);
            QCoreApplication *application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(application, [state, key, value] {
                if (const std::shared_ptr<State> alive = state.lock())
                    alive->landed(key, value);
            }, Qt::QueuedConnection);
        });
    }
    const std::shared_future<QVariant> result = *running;
    // The key stays in `running` until landed() has run, so a finished read can still be answered
    // from here. Its caller has the final answer, and no refresh is owed.
    if (result.wait_for(frame) == std::future_status::ready) {
        m_state->givenEarly.remove(key);
        return result.get();
    }
    const QVariant earlier = m_state->answers.value(key);
    // A repeated early answer replaces the one noted before, so landed() compares with what the
    // caller saw last.
    m_state->givenEarly.insert(key, earlier);
    return earlier;
}

bool RepositoryReadCache::isReading() const
{
    return !m_state->running.isEmpty();
}
