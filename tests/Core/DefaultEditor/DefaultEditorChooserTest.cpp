/*
 * Drives the chooser that makes this program the default for groups of file types, from reading
 * the current defaults through ticking rows to applying, stopping and reporting. Most tests give
 * it an in-memory desktop and compare the questions that desktop was asked with the chooser's
 * rows, selection and outcome text. Looking up and applying finish later than the call that starts
 * them, so the tests wait on the event loop before they read results. The last test runs the real
 * xdg-mime over prepared files.
 */
#include "Core/DefaultEditor/DefaultEditorChooser.h"

#include "Core/DefaultEditor/DefaultEditor.h"
#include "FakeDefaultApplications.h"
#include "Platform/XdgMime.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QAtomicInt>
#include <QSemaphore>

#include <algorithm>

namespace {

const QString us = DefaultEditor::desktopFileName;
// Five types in four rows: text, markdown and javascript (text/css) have one each, and scripts has
// two, Python and Ruby. The totals expected below follow from this.
const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Halvenor\nExec=halvenor %F\n"
                                     "MimeType=text/plain;text/markdown;text/x-python;application/x-ruby;text/css;\n");

class DefaultEditorChooserTest : public IsolatedTest {
protected:
    // Returns once the first lookup has ended, so the rows already reflect the desktop's defaults.
    // Passing nullopt for `file` stands for an entry that is not installed.
    std::unique_ptr<DefaultEditorChooser> make(std::shared_ptr<DefaultApplications> with, std::optional<QString> file = us)
    {
        auto made = std::make_unique<DefaultEditorChooser>(entry, std::move(file), std::move(with));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !made->isLooking(); }, 60000));
        return made;
    }
    // Both conditions are needed: the rows are read only when neither an apply nor a lookup is
    // under way.
    static bool settled(const DefaultEditorChooser &chooser)
    {
        return !chooser.isLooking() && !chooser.progress();
    }
    static const DefaultEditorChooser::RowState &row(const DefaultEditorChooser &chooser, const QString &id)
    {
        for (const DefaultEditorChooser::RowState &state : chooser.rows())
            if (state.id() == id)
                return state;
        // The failure is recorded and the first row returned, so the test goes on; this needs at
        // least one row.
        ADD_FAILURE() << "no row " << id.toStdString();
        return chooser.rows().first();
    }

    // Shared with the chooser. The fake locks inside its own calls, but the tests touch its fields
    // directly, so they do that before an apply starts or after it has settled.
    std::shared_ptr<FakeDefaultApplications> system = std::make_shared<FakeDefaultApplications>();
};

TEST_F(DefaultEditorChooserTest, RowsThatOpenHereAlreadyAreDoneAndCannotBeTicked)
{
    // Scripts is half done: Python opens here and Ruby does not, so only Ruby is pending.
    // text/plain has no default at all and counts as pending too.
    system->defaults = {{"text/markdown", us}, {"text/x-python", us}, {"application/x-ruby", "gedit.desktop"}};
    auto chooser = make(system);
    EXPECT_TRUE(row(*chooser, "markdown").isDone());
    const DefaultEditorChooser::RowState &scripts = row(*chooser, "scripts");
    EXPECT_FALSE(scripts.isDone());
    EXPECT_EQ(scripts.pending(), QStringList{"application/x-ruby"});

    chooser->setSelected(QStringLiteral("markdown"), true);
    // A done row shows as ticked without ever entering the selection, which keeps it out of the
    // types to change.
    EXPECT_FALSE(chooser->selected().contains(QStringLiteral("markdown")));
    EXPECT_TRUE(chooser->isTicked(row(*chooser, "markdown")));
    chooser->setSelected(QStringLiteral("scripts"), true);
    chooser->setSelected(QStringLiteral("text"), true);
    // The order is that of the rows, not of ticking: scripts was selected before text.
    EXPECT_EQ(chooser->pendingTypes(), (QStringList{"text/plain", "application/x-ruby"}));
    EXPECT_EQ(DefaultEditorChooser::applyTitle(chooser->pendingTypes().size()), QStringLiteral("Change 2 Types"));
    EXPECT_EQ(DefaultEditorChooser::applyTitle(1), QStringLiteral("Change 1 Type"));
    EXPECT_EQ(DefaultEditorChooser::applyTitle(0), QStringLiteral("Change"));
}

TEST_F(DefaultEditorChooserTest, AnApplyReportsHowManyTypesNowOpenHere)
{
    system->refused = {QStringLiteral("text/css")};
    auto chooser = make(system);
    for (const char *id : {"text", "scripts", "javascript"})
        chooser->setSelected(QString::fromLatin1(id), true);
    QList<int> seen;
    // Connected before apply so that the earliest progress is recorded as well.
    QObject::connect(chooser.get(), &DefaultEditorChooser::changed, [&] {
        if (chooser->progress())
            seen.append(chooser->progress()->done);
    });
    chooser->apply();
    ASSERT_TRUE(chooser->progress());
    // One type for text, two for scripts and one for javascript. Progress is there as soon as
    // apply returns, while the outcome stays empty until the end.
    EXPECT_EQ(chooser->progress()->total, 4);
    EXPECT_FALSE(chooser->outcome());
    // A second apply while one runs changes nothing.
    chooser->apply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*chooser); }, 60000));
    // Four questions and no repeats also show that the second apply started nothing.
    EXPECT_EQ(system->asked, (QStringList{"text/plain", "text/x-python", "application/x-ruby", "text/css"}));
    EXPECT_EQ(chooser->outcome(),
              QStringLiteral("3 of 4 types now open in Halvenor. The rest were declined or kept by another app."));
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
    // Done rows leave the selection; the declined one stays ticked, to be asked again.
    EXPECT_EQ(chooser->selected(), QSet<QString>{"javascript"});
    EXPECT_EQ(chooser->pendingTypes(), QStringList{"text/css"});

    system->refused.clear();
    chooser->apply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*chooser); }, 60000));
    EXPECT_EQ(chooser->outcome(), QStringLiteral("1 type now opens in Halvenor."));
    EXPECT_TRUE(chooser->pendingTypes().isEmpty());
}

// A desktop that answers the first question at once and holds every later one until let go,
// so that a stop surely comes between two answers however busy the machine is.
class GatedDefaultApplications : public FakeDefaultApplications {
public:
    bool makeDefault(const QString &desktopFile, const QString &mimeType) override
    {
        // fetchAndAddOrdered returns the count before adding, so the first call sees 0 and passes
        // and later ones wait at the gate.
        if (answered.fetchAndAddOrdered(1) > 0)
            // Bounded, so that a test that failed before letting go still ends.
            static_cast<void>(gate.tryAcquire(1, 60'000));
        // The base class records the question only after the gate, so `asked` holds answered
        // questions and not waiting ones.
        return FakeDefaultApplications::makeDefault(desktopFile, mimeType);
    }
    // Far more permits than there are calls, so one release opens the gate for good.
    void letGo() { gate.release(1000); }

    QAtomicInt answered;
    QSemaphore gate;
};

TEST_F(DefaultEditorChooserTest, StoppingKeepsTheTypesChangedSoFar)
{
    auto gated = std::make_shared<GatedDefaultApplications>();
    auto chooser = make(gated);
    for (const char *id : {"text", "markdown", "scripts", "javascript"})
        chooser->setSelected(QString::fromLatin1(id), true);
    chooser->apply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->progress() && chooser->progress()->done >= 1; }, 60000));
    // Cancelling must come before letting go; the other way round, the remaining types could all
    // be changed before the stop arrives.
    chooser->cancel();
    gated->letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*chooser); }, 60000));
    // The second question may already have been waiting at the gate when the stop came, so the
    // exact number is open. It must stay below the five types selected. This fake refuses nothing,
    // so the types asked are also the types changed.
    const qsizetype asked = gated->asked.size();
    EXPECT_GE(asked, 1);
    EXPECT_LT(asked, 5);
    EXPECT_EQ(chooser->outcome(), DefaultEditorChooser::outcomeText(asked, 5));
}

TEST_F(DefaultEditorChooserTest, NothingIsAskedWithoutAnInstalledEntryOrATool)
{
    auto notInstalled = make(system, std::nullopt);
    EXPECT_FALSE(notInstalled->unavailableReason().isEmpty());
    auto noTool = make(nullptr);
    EXPECT_TRUE(noTool->unavailableReason().contains(QStringLiteral("xdg-utils")));
    noTool->setSelected(QStringLiteral("text"), true);
    noTool->apply();
    // apply returns without starting, so there is nothing to wait for.
    EXPECT_FALSE(noTool->progress());
    EXPECT_TRUE(system->asked.isEmpty());
}

// The real xdg-mime, over this test's own configuration and data folders.
TEST_F(DefaultEditorChooserTest, TheRealXdgMimeChangesTheUsersDefaults)
{
    const std::optional<QString> program = XdgMime::installed();
    if (!program)
        GTEST_SKIP() << "xdg-mime is not installed (Debian package xdg-utils)";
    // Kept so that the last line can put it back for the tests that follow in this process.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // The desktop-neutral way: mimeapps.list in XDG_CONFIG_HOME, whatever desktop runs the tests.
    qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    // xdg-mime counts an entry only when its program is on the search path; `true` is.
    const auto install = [&](const QString &name, const QString &text) {
        QFile installed(applications + u'/' + name);
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write(QString(text).replace(QStringLiteral("Exec=halvenor"), QStringLiteral("Exec=true")).toUtf8());
    };
    install(us, entry);
    install(QStringLiteral("other.desktop"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Other\nExec=true\n"));
    const QString list = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
    QFile mimeapps(list);
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    // Markdown starts out as ours and the other four types belong to other.desktop, so each row's
    // first state is known.
    mimeapps.write(QByteArray("[Default Applications]\ntext/plain=other.desktop\ntext/markdown=") + us.toUtf8()
                   + "\ntext/x-python=other.desktop\napplication/x-ruby=other.desktop\ntext/css=other.desktop\n");
    // Closing puts the text on disk before xdg-mime reads it, and lets the same object be reopened
    // for reading below.
    mimeapps.close();

    auto chooser = make(std::make_shared<XdgMime>(*program));
    EXPECT_TRUE(row(*chooser, "markdown").isDone());
    EXPECT_FALSE(row(*chooser, "text").isDone());
    chooser->setSelected(QStringLiteral("text"), true);
    chooser->apply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*chooser); }, 120000));
    EXPECT_EQ(chooser->outcome(), QStringLiteral("1 type now opens in Halvenor."));
    EXPECT_TRUE(row(*chooser, "text").isDone());
    // Scripts was not ticked, so it must still belong to the other program.
    EXPECT_FALSE(row(*chooser, "scripts").isDone());
    ASSERT_TRUE(mimeapps.open(QIODevice::ReadOnly));
    // Looks in the file itself, independently of what the chooser reports.
    EXPECT_TRUE(mimeapps.readAll().contains(QByteArray(QByteArray("text/plain=") + us.toUtf8())));
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

} // namespace
