#pragma once

#include "Core/Vault/VaultController.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

// The work gets only copies and never sees the controller; its result lands on the main thread,
// where the generation it started under decides whether it still applies. A stale result is
// dropped without a word, and its secrets are wiped with it.
template <typename Work, typename Apply>
void VaultController::inBackground(Work work, Apply apply)
{
    using Result = std::invoke_result_t<Work &>;
    auto result = std::make_shared<std::optional<Result>>();
    auto *watcher = new QFutureWatcher<void>(this);
    const QUuid started = m_generation;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, result, started, apply = std::move(apply)]() mutable {
        watcher->deleteLater();
        if (started != m_generation || !result->has_value())
            return;
        apply(std::move(**result));
        if (started == m_generation)
            setBusy(false);
    });
    watcher->setFuture(QtConcurrent::run([work = std::move(work), result]() mutable { *result = work(); }));
}
