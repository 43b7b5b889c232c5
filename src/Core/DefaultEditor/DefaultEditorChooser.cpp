/*
 * Keeps the state of a chooser for default file types: its rows, the ticks, what already opens
 * here, and the progress of a change. Construction builds the rows and starts a lookup, whose
 * answers come back through takeAnswers. Applying runs the claim in the background and then looks
 * everything up again, so the outcome rests on what the system reports and not on what was asked
 * of it. Workers get copies of what they need, and watcher signals bring results back to the
 * object, where the members change.
 */
#include "Core/DefaultEditor/DefaultEditorChooser.h"

#include "Core/DefaultEditor/DefaultEditor.h"
#include "Platform/DefaultApplications.h"
#include "Platform/XdgMime.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Each answer of xdg-mime starts a few programs; several at once keep the wait short without
// crowding the machine.
constexpr int parallelQuestions = 4;

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A desktop entry is a few lines; anything larger is not ours.
    return QString::fromUtf8(file.read(1 << 20));
}

} // namespace

// Until a lookup has answered, opensHere is empty and every type of the row counts as pending.
QStringList DefaultEditorChooser::RowState::pending() const
{
    QStringList types;
    for (const QString &type : row.types)
        if (!opensHere.contains(type))
            types.append(type);
    return types;
}

DefaultEditorChooser::DefaultEditorChooser(const QString &desktopEntry, std::optional<QString> desktopFile,
                                           std::shared_ptr<DefaultApplications> system, QObject *parent)
    : QObject(parent), m_desktopFile(std::move(desktopFile)), m_system(std::move(system))
{
    m_pool.setMaxThreadCount(parallelQuestions);
    for (DefaultEditor::Row &row : DefaultEditor::rows(DefaultEditor::declaredMimeTypes(desktopEntry)))
        m_rows.append(RowState{std::move(row), {}});
    // Must come last, since the lookup reads the rows, the system and the desktop file name set up
    // above.
    refresh();
}

DefaultEditorChooser::~DefaultEditorChooser()
{
    // Both jobs are cancelled before the wait, so it lasts only as long as the questions already
    // running, not the whole queue.
    m_lookup.cancel();
    m_claim.cancel();
    m_pool.waitForDone();
}

std::unique_ptr<DefaultEditorChooser> DefaultEditorChooser::forThisInstallation(QObject *parent)
{
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DefaultEditor::desktopFileName);
    std::shared_ptr<DefaultApplications> system;
    // Without xdg-mime the pointer stays null and the chooser is still built, so that it can give
    // the reason.
    if (const std::optional<QString> program = XdgMime::installed())
        system = std::make_shared<XdgMime>(*program);
    if (entry.isEmpty())
        return std::make_unique<DefaultEditorChooser>(QString(), std::nullopt, std::move(system), parent);
    return std::make_unique<DefaultEditorChooser>(readText(entry), DefaultEditor::desktopFileName, std::move(system),
                                                  parent);
}

// An empty answer guarantees that both the desktop file name and the system are set. refresh and
// apply check it before they use either, and takeAnswers relies on that check.
QString DefaultEditorChooser::unavailableReason() const
{
    if (!m_desktopFile)
        return tr("Only an installed copy of Halvenor can be made the default. This copy has no desktop entry "
                  "(%1) in the applications folders.")
            .arg(DefaultEditor::desktopFileName);
    if (!m_system)
        return tr("Halvenor changes the defaults through xdg-mime, which is not installed. Install the "
                  "xdg-utils package to choose here.");
    return {};
}

void DefaultEditorChooser::setSelected(const QString &id, bool selected)
{
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const RowState &state) { return state.id() == id; });
    // Rows that are done cannot be unticked, and the selection is frozen while a change runs.
    if (row == m_rows.cend() || row->isDone() || m_progress)
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit changed();
}

bool DefaultEditorChooser::isTicked(const RowState &row) const
{
    return row.isDone() || m_selected.contains(row.id());
}

QStringList DefaultEditorChooser::pendingTypes() const
{
    QStringList types;
    // Walking the rows rather than the selected set keeps the requests in the order shown.
    for (const RowState &row : m_rows)
        if (m_selected.contains(row.id()))
            types += row.pending();
    return types;
}

void DefaultEditorChooser::refresh()
{
    if (!unavailableReason().isEmpty())
        return;
    // One lookup runs at a time. Requests made meanwhile set a flag, and however many there are,
    // they lead to a single further lookup.
    if (m_isLooking) {
        m_lookAgain = true;
        return;
    }
    QStringList types;
    for (const RowState &row : m_rows)
        types += row.row.types;
    m_isLooking = true;
    emit changed();
    auto *watcher = new QFutureWatcher<QString>(this);
    // `types` is captured because answers are matched to questions by position. A cancelled lookup
    // may lack results, so it passes on an empty list.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, types] {
        watcher->deleteLater();
        takeAnswers(types, m_lookup.isCanceled() ? QList<QString>() : m_lookup.results());
    });
    std::shared_ptr<DefaultApplications> system = m_system;
    m_lookup = QtConcurrent::mapped(&m_pool, types, [system](const QString &type) { return system->defaultFor(type); });
    // Set after the connection, so that a lookup that ends at once still reports.
    watcher->setFuture(m_lookup);
}

void DefaultEditorChooser::takeAnswers(const QStringList &types, const QList<QString> &answers)
{
    QSet<QString> here;
    for (qsizetype index = 0; index < types.size() && index < answers.size(); ++index)
        if (answers.at(index) == *m_desktopFile)
            here.insert(types.at(index));
    for (RowState &row : m_rows) {
        // Starting afresh lets a type that another program has taken over become pending again.
        row.opensHere.clear();
        for (const QString &type : row.row.types)
            if (here.contains(type))
                row.opensHere.insert(type);
        // The tick is no longer needed: isTicked counts a done row as ticked anyway.
        if (row.isDone())
            m_selected.remove(row.id());
    }
    m_isLooking = false;
    // Waiting steps stay queued here, so they see the answers of the newer lookup. This matters
    // when a claim ended while an older one was still running.
    if (m_lookAgain) {
        m_lookAgain = false;
        refresh();
        return;
    }
    // The list is emptied before its steps run, so a step could queue another without disturbing
    // the loop. They run before the signal, so listeners see the finished state at once.
    const QList<std::function<void()>> after = std::exchange(m_afterLooking, {});
    for (const std::function<void()> &step : after)
        step();
    emit changed();
}

void DefaultEditorChooser::apply()
{
    const QStringList requested = pendingTypes();
    if (requested.isEmpty() || m_progress || !unavailableReason().isEmpty())
        return;
    m_outcome.reset();
    // Having a value also marks the chooser as busy: it blocks a second apply and changes to the
    // ticks until the lookup after the claim has answered.
    m_progress = Progress{0, int(requested.size())};
    emit changed();

    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::progressValueChanged, this, [this](int done) {
        if (m_progress && done > m_progress->done) {
            m_progress->done = done;
            emit changed();
        }
    });
    // The requested list is kept, as later answers clear ticks and pendingTypes would then give a
    // different one.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, requested] {
        watcher->deleteLater();
        finishApply(requested);
    });
    std::shared_ptr<DefaultApplications> system = m_system;
    const QString desktopFile = *m_desktopFile;
    m_claim = QtConcurrent::run(&m_pool, [system, requested, desktopFile](QPromise<void> &promise) {
        promise.setProgressRange(0, int(requested.size()));
        DefaultEditor::claim(
            requested, desktopFile, *system, [&promise](int done) { promise.setProgressValue(done); },
            [&promise] { return promise.isCanceled(); });
    });
    watcher->setFuture(m_claim);
}

void DefaultEditorChooser::cancel()
{
    // Types already changed stay changed. m_progress is left alone, since the finished signal
    // still arrives and clears it through finishApply.
    if (m_progress)
        m_claim.cancel();
}

void DefaultEditorChooser::finishApply(const QStringList &requested)
{
    // Queued before refresh is called, so the lookup it starts, or the repeat it asks for, will
    // find the step.
    m_afterLooking.append([this, requested] {
        QSet<QString> opened;
        for (const RowState &row : m_rows)
            opened.unite(row.opensHere);
        const auto count = std::count_if(requested.cbegin(), requested.cend(),
                                         [&](const QString &type) { return opened.contains(type); });
        m_progress.reset();
        m_outcome = outcomeText(count, requested.size());
    });
    refresh();
}

QString DefaultEditorChooser::applyTitle(qsizetype pending)
{
    if (pending == 0)
        return tr("Change");
    return pending == 1 ? tr("Change 1 Type") : tr("Change %1 Types").arg(pending);
}

QString DefaultEditorChooser::outcomeText(qsizetype opened, qsizetype requested)
{
    // With 3 of 3 the plural success text is used, with 1 of 1 the singular, and with 2 of 3 the
    // text below.
    if (opened == requested)
        return requested == 1 ? tr("1 type now opens in Halvenor.")
                              : tr("%1 types now open in Halvenor.").arg(requested);
    return tr("%1 of %2 types now open in Halvenor. The rest were declined or kept by another app.")
        .arg(opened)
        .arg(requested);
}
