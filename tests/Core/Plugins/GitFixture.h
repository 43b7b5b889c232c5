#pragma once

#include "Core/Plugins/GitRepository.h"

#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <ostream>
#include <utility>

// Failures print the records' fields, not their bytes.
void PrintTo(const RepositoryFile &file, std::ostream *out);
void PrintTo(const RepositoryCommit &commit, std::ostream *out);
void PrintTo(const RepositoryBranch &branch, std::ostream *out);
void PrintTo(const RepositoryRemote &remote, std::ostream *out);
void PrintTo(const RepositoryTracking &tracking, std::ostream *out);
void PrintTo(const RepositoryOutcome &outcome, std::ostream *out);

// Real repositories made by the real git in the test's own folder, with a git configuration of
// the test's own in place of the user's: their name, hooks and aliases never reach a test.
class GitFixture : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs git in `folder` for the test's own making of repositories, failing the test when git
    // does. Returns its standard output.
    QString git(const QString &folder, const QStringList &arguments, const QByteArray &input = {});
    // A new repository in the test's folder, on branch "main", without commits.
    QString makeRepository(const QString &name);
    // Writes `content` at `path` inside `repository`, stages and commits it.
    void commitFile(const QString &repository, const QString &path, const QByteArray &content,
                    const QString &message = QStringLiteral("change"));
    // The repository at `folder` driven by `program`; fails the test when none is found there.
    std::optional<GitRepository> open(const QString &folder, const QString &program = GitRepository::program);

    // A stand-in for git that notes each start's arguments, then runs the real one.
    QString countingGit();
    // The arguments of each start, joined by spaces.
    QStringList countedRuns() const;

    // Every driver call runs where the program runs it: off the main thread.
    template <class Work>
    static auto offMain(Work work)
    {
        return std::async(std::launch::async, std::move(work)).get();
    }

private:
    QByteArray m_savedGlobal;
    QByteArray m_savedNoSystem;
};
