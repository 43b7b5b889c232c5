#pragma once

#include <QMetaObject>
#include <QObject>
#include <QStringView>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class TextStorage;

// A window's search of one document's text on a worker thread, one run at a time, so that a
// long text or an expression that backtracks never holds up the window.
//
// The worker reads the text where it lies in the storage, as a view taken when the run
// starts: the storage says before its characters change or move (`willChangeCharacters`), and
// the run is then stopped and let go of the text before the change goes ahead, which takes
// as long as the worker needs to notice (a chunk of plain text, or a few thousand steps of
// the expression engine). The text must also live as long as `textOwner`, whose end stops the
// run the same way.
//
// What the worker posts runs on the main thread in a later turn of the event loop, and only
// while its run is still the current one: a run replaced by another, cancelled, stopped by an
// edit, or whose search went away delivers nothing more. Main thread only, but for `Run`.
class BufferSearch : public QObject {
    Q_OBJECT

public:
    struct Shared;

    // Why a run ended before its work did.
    enum class Stop {
        // Another run took its place, or `cancel` was called.
        replaced,
        // The text is about to change.
        edited,
        // The text's owner went.
        textGone,
    };

    // A run as its worker sees it.
    class Run {
    public:
        Run(std::shared_ptr<Shared> shared, BufferSearch *search);

        // The text as it was when the run started; valid throughout the work.
        QStringView text() const;
        bool isCancelled() const;
        // Asks `isCancelled`, for the matcher's callbacks.
        std::function<bool()> cancellation() const;
        // Queues `work` for the main thread, where it runs while this run is still current.
        void post(std::function<void()> work);
        // The same for the run's last report: the search is no longer running when it runs.
        void finish(std::function<void()> work);

    private:
        std::shared_ptr<Shared> m_shared;
        BufferSearch *m_search;
    };

    using Work = std::function<void(Run &)>;

    struct Handlers {
        // Runs on the main thread when a run stops before its work ended (not when it ends).
        // It must not change the text: an edit stops the run from inside the storage's edit.
        std::function<void(Stop)> stopped;
        // When given, an edit does not end the search for good: once the text has been left
        // alone for `settleDelay`, this runs (in a turn of its own) to search again.
        std::function<void()> resumeAfterEdits;
    };

    static constexpr int settleDelay = 250;

    explicit BufferSearch(QObject *parent = nullptr);
    ~BufferSearch() override;

    // Runs `work` on the worker over the text of `storage`, after stopping the run before.
    // Gathering the text in one piece may move part of it (see `TextStorage::contiguousText`).
    void start(TextStorage &storage, const QObject &textOwner, Work work, Handlers handlers = {});
    // Stops the current run, and a search waiting to resume, delivering nothing more.
    void cancel();
    bool isRunning() const { return m_current != nullptr; }

signals:
    void runningChanged();

private:
    void stop(Stop why);
    void forgetText();
    void deliver(quint64 serial, bool last, const std::function<void()> &work);

    QThreadPool m_pool;
    std::shared_ptr<Shared> m_current;
    quint64 m_serial = 0;
    Handlers m_handlers;
    std::function<void()> m_pendingResume;
    QTimer m_settle;
    QMetaObject::Connection m_textChanges;
    QMetaObject::Connection m_ownerGone;
};
