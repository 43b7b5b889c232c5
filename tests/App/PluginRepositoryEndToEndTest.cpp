// A repository plug-in in the real program, tried as a new user would: a folder that is a git
// working copy, opened with a plug-in whose right panel draws its commits as a graph. The
// plug-in's reads at load are stored and compared with git's own answers.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginStore.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "Platform/UserDefaults.h"
#include "Views/Toolbar/EditorToolbar.h"
#include "support/ValuePrinting.h"

#include <QColor>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// Both reads are awaited together, so one storeSet writes them under a single key. The value is
// itself a JSON string inside the store's JSON, which is why storedReads() parses twice. A log
// entry joins short sha, parent count and subject, such as "abc1234 2 Merge the feature".
constexpr char historyPlugin[] = R"(
Promise.all([halvenor.repoLogAsync(200), halvenor.repoFilesAsync()]).then(([log, files]) => {
  halvenor.storeSet('reads', JSON.stringify({
    root: halvenor.repoRoot(),
    log: log.map(c => [c.shortSha, c.parents.length, c.subject].join(' ')),
    files: files.map(f => f.path + ' ' + f.state),
  }));
});
halvenor.addPanel({id: 'history', title: 'History', symbol: 'clock', side: 'right', render: () => [
  {type: 'heading', text: 'Commits'},
  {type: 'graph', commits: halvenor.repoLog(200)},
]});
)";

// The repository and the plug-in are made in SetUp(), before tryIn() launches the program, because
// the plug-in reads the history as it loads.
class PluginRepositoryEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // A skip in the base SetUp() returns only from that function, so without this check the
        // repository would still be built.
        if (IsSkipped())
            return;
        WindowPluginFolders::add(QStringLiteral("history"), QStringLiteral("org.example.history"), QStringLiteral("History"),
                                 historyPlugin);
        // A branch merged back: its commits take the second, orange, lane.
        git({u"init"_qs, u"--quiet"_qs, u"--initial-branch=main"_qs});
        commit(u"base.txt"_qs, u"Start the project"_qs);
        git({u"switch"_qs, u"--quiet"_qs, u"--create"_qs, u"feature"_qs});
        commit(u"feature.txt"_qs, u"Add the feature"_qs);
        commit(u"feature.txt"_qs, u"Polish the feature"_qs);
        git({u"switch"_qs, u"--quiet"_qs, u"main"_qs});
        // This commit makes main diverge from feature. With the merge below, the five commits have
        // 0, 1, 1, 1 and 2 parents.
        commit(u"main.txt"_qs, u"Fix the build"_qs);
        git({u"merge"_qs, u"--quiet"_qs, u"--no-ff"_qs, u"-m"_qs, u"Merge the feature"_qs, u"feature"_qs});
        // Written after the last commit and never added, so git reports it as untracked.
        writeFile(QStringLiteral("untracked.txt"), "new\n");
    }

    // Runs git in the work folder, waits for it and returns its standard output. A failure is
    // recorded but does not stop the caller.
    QString git(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // System and global configuration are shut out so that the machine's own git settings
        // cannot alter the commits or the output. That also removes any configured identity, hence
        // the names and addresses set below.
        environment.insert(u"GIT_CONFIG_NOSYSTEM"_qs, u"1"_qs);
        environment.insert(u"GIT_CONFIG_GLOBAL"_qs, u"/dev/null"_qs);
        for (const char *name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            environment.insert(QString::fromLatin1(name), u"Test Person"_qs);
        for (const char *name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            environment.insert(QString::fromLatin1(name), u"test@example.invalid"_qs);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(u"/usr/bin/git"_qs, arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The subject is also the file's content, so two commits to one file need different subjects;
    // otherwise git has nothing to commit and fails.
    void commit(const QString &file, const QString &subject)
    {
        writeFile(file, subject.toUtf8() + '\n');
        git({u"add"_qs, file});
        git({u"commit"_qs, u"--quiet"_qs, u"-m"_qs, subject});
    }

    // The plug-in's stored reads, once its store has been written.
    std::optional<QJsonObject> storedReads()
    {
        std::optional<QJsonObject> found;
        // The wait's result is dropped because `found` carries it: it stays empty on a timeout. A
        // store that is missing or only half written parses to an empty object and is tried again.
        static_cast<void>(waitUntil([&] {
            QDirIterator files(PluginStore::defaultDirectory(), {u"*.json"_qs}, QDir::Files);
            while (files.hasNext()) {
                const QJsonObject store = QJsonDocument::fromJson(contents(files.next())).object();
                if (store.contains(u"reads"_qs))
                    found = QJsonDocument::fromJson(store.value(u"reads"_qs).toString().toUtf8()).object();
            }
            return found.has_value();
        }));
        return found;
    }

    // Whether the right dock shows a dot of `colour`.
    static bool dockShows(const QImage &window, const QColor &colour)
    {
        // The match is exact, so only solidly painted pixels count, not blended edges. The scan
        // covers the rightmost 320 pixels, below the top 40 rows.
        for (int y = 40; y < window.height(); ++y)
            for (int x = window.width() - 320; x < window.width(); ++x)
                if (window.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    }

    void tryIn(const QString &theme, const QColor &orange)
    {
        // Stored and synchronized before the launch, so the program finds the appearance when it
        // starts.
        UserDefaults::standard().setString(theme, QStringLiteral("appearance"));
        ASSERT_TRUE(UserDefaults::standard().synchronize());
        launch(first, {QStringLiteral(".")});
        const std::optional<QString> window = display.waitForWindow(QStringLiteral("work"));
        ASSERT_TRUE(window && waitUntilPainted(*window)) << shownTitles() << first.readAllStandardError().toStdString();
        typeInto(*window, {QStringLiteral("ctrl+alt+b")});
        waitUntilStill(*window);
        std::optional<QImage> shown = display.grab(*window);
        ASSERT_TRUE(shown);
        // The dock's switcher: the agent, the two command-line agents, then the plug-in's panel.
        const int segment = (320 - 12) / 4;
        // A segment is 308 / 4 = 77 pixels wide, so the click lands 6 + 38 = 44 pixels from the
        // right edge, in the middle of the last one.
        click(*window, shown->width() - 6 - segment / 2, EditorToolbar::height + 38);
        EXPECT_TRUE(waitUntil([&] {
            shown = display.grab(*window);
            return shown && dockShows(*shown, orange);
        })) << "no orange lane in the dock";
        screenshot(*window, QStringLiteral("plugin-graph-") + theme);

        const std::optional<QJsonObject> reads = storedReads();
        ASSERT_TRUE(reads);
        // Both paths are made canonical so that a symbolic link in either does not make them
        // differ.
        EXPECT_EQ(QFileInfo(reads->value(u"root"_qs).toString()).canonicalFilePath(), QDir(work()).canonicalPath());
        QStringList log;
        // A line "abc1234 def5678 0123456|Merge the feature" has three shas, the commit and two
        // parents, and becomes "abc1234 2 Merge the feature". The first commit has no parents and
        // gives 0. Everything after the first bar is kept, so a subject may contain bars.
        for (const QString &line : git({u"log"_qs, u"--format=%h %p|%s"_qs}).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList shas = line.section(u'|', 0, 0).split(u' ', Qt::SkipEmptyParts);
            log.append(shas.first().left(7) + u' ' + QString::number(shas.size() - 1) + u' ' + line.section(u'|', 1));
        }
        QStringList storedLog;
        for (const QJsonValue &entry : reads->value(u"log"_qs).toArray())
            storedLog.append(entry.toString());
        EXPECT_EQ(storedLog, log);
        QStringList storedFiles;
        for (const QJsonValue &entry : reads->value(u"files"_qs).toArray())
            storedFiles.append(entry.toString());
        // Committed, unchanged files have an empty state, which leaves the trailing space. The
        // order counts too.
        EXPECT_EQ(storedFiles, QStringList({u"base.txt "_qs, u"feature.txt "_qs, u"main.txt "_qs, u"untracked.txt ??"_qs}));
    }
};

TEST_F(PluginRepositoryEndToEndTest, ThePanelDrawsTheRepositorysCommitsAsAGraph)
{
    tryIn(QStringLiteral("light"), QColor(255, 149, 0));
}

TEST_F(PluginRepositoryEndToEndTest, InTheDarkAppearanceTheGraphDrawsTheSame)
{
    // The dark appearance has its own orange, and the exact match would miss it with the light
    // value.
    tryIn(QStringLiteral("dark"), QColor(255, 159, 10));
}

} // namespace
