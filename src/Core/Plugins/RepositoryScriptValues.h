#pragma once

#include "Core/Plugins/RepositoryBranch.h"
#include "Core/Plugins/RepositoryCommit.h"
#include "Core/Plugins/RepositoryFile.h"
#include "Core/Plugins/RepositoryOutcome.h"
#include "Core/Plugins/RepositoryRemote.h"
#include "Core/Plugins/RepositoryTracking.h"

#include <QList>
#include <QVariant>

#include <optional>

// The repository's records as the plain objects a plug-in's script receives. Plain Qt values,
// so they can be made on a worker thread and converted for the script on the main one.
namespace RepositoryScriptValues {

// With "shortSha": the keys a panel's graph block reads, so a script can pass them on.
QVariantList commits(const QList<RepositoryCommit> &commits);
// With the status letters spelled out as "staged", "unstaged" and "untracked".
QVariantList files(const QList<RepositoryFile> &files);
// "path" and "state" only.
QVariantList shortFiles(const QList<RepositoryFile> &files);
// Nothing (an invalid QVariant) without a tracking.
QVariant tracking(const std::optional<RepositoryTracking> &tracking);
QVariantList branches(const QList<RepositoryBranch> &branches);
QVariantList remotes(const QList<RepositoryRemote> &remotes);
QVariant text(const std::optional<QString> &text);
QVariantMap outcome(const RepositoryOutcome &outcome);

} // namespace RepositoryScriptValues
