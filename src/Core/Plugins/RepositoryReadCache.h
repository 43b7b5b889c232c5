#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

// Answers a plug-in's synchronous repository reads without running git on the main thread:
// each read runs on the thread pool and the caller waits for it at most one frame. A read that
// takes longer answers with the last answer of the same read (nothing the first time) and
// finishes in the background; when its answer differs from the one given, the plug-in panels
// are asked to render again, so a panel drawn from a read catches up on its own. Main thread
// only.
class RepositoryReadCache {
public:
    using Read = std::function<QVariant()>;

    static constexpr std::chrono::milliseconds frame{16};
    // Distinct reads remembered (each path a script shows is one); more start over.
    static constexpr int mostAnswers = 256;

    RepositoryReadCache();
    ~RepositoryReadCache();
    RepositoryReadCache(const RepositoryReadCache &) = delete;
    RepositoryReadCache &operator=(const RepositoryReadCache &) = delete;

    // `key` names the read and everything it depends on (the working copy, its argument).
    // A read of the same key still running is waited for instead of starting another.
    QVariant answer(const QString &key, Read read);
    // Whether a read has not landed yet.
    bool isReading() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
