/*
 * Loads script plug-ins from temporary folders and checks what one panel view draws, keeps and
 * reports. A test writes a plug-in's files, calls load() to build a manager over them, then
 * panel() to get a shown view whose host callbacks record opened paths and error messages. Checks
 * read either the drawn node views, by index, or the nodes behind them. A click on the refresh
 * button draws at once, while redraws caused by signals, grants or submits need the posted events
 * drained first. The views work on the manager, so they must go before it does.
 */
#include "Views/Plugins/PluginPanelView.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "Views/Plugins/PanelFieldView.h"
#include "Views/Plugins/PanelLabelView.h"
#include "Views/Plugins/PanelListView.h"
#include "Views/Plugins/PanelNodeList.h"
#include "Views/Plugins/PanelRowModel.h"
#include "Views/Plugins/PanelRowsView.h"
#include "Views/Plugins/PanelSectionView.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// A panel over plug-ins loaded from folders of the test's own, in real script contexts.
class PluginPanelViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The isolated home has to exist before the paths below are made in it, and stored
        // preferences are cleared so that no earlier grant or disabled plug-in carries over.
        IsolatedTest::SetUp();
        UserDefaults::resetForTesting();
        QDir().mkpath(pluginFolder());
        QDir().mkpath(projectFolder());
    }
    void TearDown() override
    {
        // Views first: each was built on a reference to the manager that the next line destroys.
        views.clear();
        plugins.reset();
        UserDefaults::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString pluginFolder() const { return pathFor(QStringLiteral("data/Halvenor/Plugins")); }
    QString projectFolder() const { return pathFor(QStringLiteral("project")); }

    // Writes the smallest plug-in that loads: a manifest with id and name, and the script. Both
    // strings go into the JSON unescaped, so they must hold no quotes or backslashes. The manager
    // sees the folder only at its next reload.
    void addPlugin(const QString &id, const QString &name, const QByteArray &script)
    {
        const QString path = pluginFolder() + u'/' + id + QStringLiteral(".halvenorplugin");
        QDir().mkpath(path);
        write(path + QStringLiteral("/manifest.json"), QStringLiteral(R"({"id": "%1", "name": "%2"})").arg(id, name).toUtf8());
        write(path + QStringLiteral("/main.js"), script);
    }
    // Creates the parent folders, so callers can name nested paths such as src/main.c. A failed
    // open ends only this helper, though the test is still marked as failed.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Replaces any earlier manager, so views made on one must be cleared before a second call.
    // Secrets are kept in memory and the plug-ins' data under the test's own home.
    void load()
    {
        PluginManager::Setup setup;
        setup.directory = pluginFolder();
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = std::make_shared<MemorySecretStore>();
        setup.storeDirectory = pathFor(QStringLiteral("PluginData"));
        plugins = std::make_unique<PluginManager>(setup);
        plugins->reload();
    }

    // A shown panel view of `key`.
    PluginPanelView &panel(const QString &key)
    {
        // The view reaches its surroundings through these callbacks. Recording the calls lets a
        // test assert that nothing was opened or reported, as well as what was.
        PluginPanelView::Host host;
        host.folderRoot = [this] { return std::optional(projectFolder()); };
        host.open = [this](const QString &path) { opened << path; };
        host.presentError = [this](const QString &message) { alerts << message; };
        // Views are held by pointer, so a returned reference stays valid when a later call makes
        // the vector grow; tests with two panels rely on that.
        views.push_back(std::make_unique<PluginPanelView>(*plugins, key, host));
        PluginPanelView &view = *views.back();
        view.resize(320, 600);
        view.show();
        return view;
    }

    // Finds a drawn block by its place among the views. A block that was left out takes no index.
    // The result is null when the index is past the end or the view is of another type.
    template <typename View>
    static View *nodeView(const PluginPanelView &panel, qsizetype index)
    {
        return dynamic_cast<View *>(panel.nodeList()->views().value(index));
    }
    // A missing label gives a text naming the index, so a failed comparison says where the label
    // was expected.
    static QString labelText(const PluginPanelView &panel, qsizetype index)
    {
        const auto *label = nodeView<PanelLabelView>(panel, index);
        return label ? label->text() : QStringLiteral("(no label at %1)").arg(index);
    }
    // The list paints its rows itself, so there is no widget per row to click; the click is aimed
    // at the middle of the row's rectangle.
    static void clickRow(const PluginPanelView &panel, qsizetype index, int row)
    {
        auto *rows = nodeView<PanelRowsView>(panel, index);
        ASSERT_NE(rows, nullptr);
        QTest::mouseClick(&rows->list(), Qt::LeftButton, {}, rows->list().lineRect(row).center());
    }

    std::unique_ptr<PluginManager> plugins;
    // Declared after the manager and so destroyed before it, the same order that TearDown keeps.
    std::vector<std::unique_ptr<PluginPanelView>> views;
    QStringList opened;
    QStringList alerts;
};

// One block of each kind the first test looks at. The last has an empty id and must not be drawn.
constexpr char probe[] = R"(
halvenor.addPanel({id: 'probe', title: 'Probe', symbol: 'checklist', side: 'right', render: () => [
  {type: 'heading', text: 'H'},
  {type: 'text', text: 't'},
  {type: 'rows', rows: [{title: 'src/main.c'}]},
  {type: 'section', id: 'S', title: 'S', collapsed: true, children: [{type: 'text', text: 'inside'}]},
  {type: 'button', id: '', title: 'Left out'},
]});
)";

TEST_F(PluginPanelViewTest, theProbePanelDrawsItsBlocksAndKeepsAnOpenedSectionOpen)
{
    addPlugin(QStringLiteral("probe"), QStringLiteral("Probe Kit"), probe);
    load();
    ASSERT_EQ(plugins->panels(PanelSide::right).size(), 1);
    PluginPanelView &view = panel(QStringLiteral("probe/probe"));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Probe"));
    EXPECT_EQ(view.pluginLabel()->text(), QStringLiteral("Probe Kit"));
    EXPECT_EQ(view.refreshButton()->toolTip(), QStringLiteral("Draw this panel again"));
    // Five blocks are returned, four are drawn.
    ASSERT_EQ(view.nodeList()->views().size(), 4) << "the button without an id is left out";
    EXPECT_EQ(labelText(view, 0), QStringLiteral("H"));
    EXPECT_EQ(labelText(view, 1), QStringLiteral("t"));
    auto *rows = nodeView<PanelRowsView>(view, 2);
    ASSERT_NE(rows, nullptr);
    // The row gave no id, so its title serves as one.
    EXPECT_EQ(rows->model().rows().value(0).id, QStringLiteral("src/main.c"));
    auto *section = nodeView<PanelSectionView>(view, 3);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isCollapsed());

    // From here the person's choice and the script's collapsed: true disagree, which is what the
    // redraw below has to settle.
    section->header()->click();
    ASSERT_FALSE(section->isCollapsed());
    EXPECT_EQ(dynamic_cast<PanelLabelView *>(section->content()->views().value(0))->text(), QStringLiteral("inside"));
    const int renders = view.renderCount();
    view.refreshButton()->click();
    EXPECT_EQ(view.renderCount(), renders + 1);
    // Compares addresses: the view must be reused, since a new one would have lost the open state.
    EXPECT_EQ(nodeView<PanelSectionView>(view, 3), section) << "the same view, given the new block";
    EXPECT_FALSE(section->isCollapsed()) << "the plug-in still says collapsed; the person's choice wins";
}

TEST_F(PluginPanelViewTest, withoutASelectionHandlerAChosenRowOpensAsAFileOnlyWhenThereIsOne)
{
    const QString absolute = pathFor(QStringLiteral("elsewhere.txt"));
    const QString pipe = projectFolder() + QStringLiteral("/pipe");
    // A named pipe exists on disk but is no regular file, and opening one to read can block until
    // something writes to it. Choosing that row must therefore open nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    addPlugin(QStringLiteral("files"), QStringLiteral("Files"),
              QByteArray("halvenor.addPanel({id: 'f', title: 'F', side: 'right', render: () => [{type: 'rows', rows: "
                         "[{title: 'src/main.c'}, {title: 'missing.c'}, {title: 'pipe'}, {title: '")
                  + absolute.toUtf8() + "'}]}]});");
    load();
    PluginPanelView &view = panel(QStringLiteral("files/f"));
    // In this round the pipe is the only one of the four that exists, so no row may open.
    for (int row : {0, 1, 2, 3})
        clickRow(view, 0, row);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();

    // The view isn't redrawn after these files appear, so existence has to be looked up at the
    // moment of the click.
    write(projectFolder() + QStringLiteral("/src/main.c"), "int main;");
    write(absolute, "x");
    for (int row : {0, 1, 2, 3})
        clickRow(view, 0, row);
    // The relative title is resolved against the project folder and the absolute one is taken as
    // it is; missing.c and the pipe stay out.
    EXPECT_EQ(opened, (QStringList{projectFolder() + QStringLiteral("/src/main.c"), absolute}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PluginPanelViewTest, aSelectionHandlerThatThrowsGivesOneAlertAndOpensNothing)
{
    // The file is there, so it would open if the failed handler fell through to the default.
    write(projectFolder() + QStringLiteral("/src/main.c"), "int main;");
    addPlugin(QStringLiteral("thrower"), QStringLiteral("Thrower"), R"(
        halvenor.addPanel({id: 't', title: 'T', render: () => [{type: 'rows', rows: [{title: 'src/main.c'}]}],
                           onSelect: (id) => { throw new Error('no ' + id); }});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("thrower/t"));
    clickRow(view, 0, 0);
    ASSERT_EQ(alerts.size(), 1);
    // The message starts with a fixed sentence and the plug-in's name; the script's own error,
    // with the chosen row's id in it, follows.
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("A plugin panel did not finish.\n\nThrower: "))) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("no src/main.c")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PluginPanelViewTest, whatCannotBeDrawnIsSaidInThePanel)
{
    // Three ways for a render to give nothing to draw: it throws, returns an empty list, or
    // returns a promise. The fourth case below asks for a panel that no plug-in registered.
    addPlugin(QStringLiteral("bad"), QStringLiteral("Bad"), R"(
        halvenor.addPanel({id: 'throws', title: 'Throws', render: () => { throw new Error('broken'); }});
        halvenor.addPanel({id: 'empty', title: 'Empty', render: () => []});
        halvenor.addPanel({id: 'promise', title: 'Promise', render: async () => []});
    )");
    load();
    const struct {
        const char *key;
        QStringList texts;
    } cases[] = {
        {"bad/throws", {"Could not draw this panel", "Error: broken"}},
        {"bad/empty", {"Nothing to show."}},
        {"bad/promise", {"This panel returned a promise"}},
        {"gone/panel", {"This panel's plugin is not loaded."}},
    };
    // Only the start of each label is compared, as some texts go on with details. Where two texts
    // are listed, they are the first two labels in that order.
    for (const auto &one : cases) {
        PluginPanelView &view = panel(QString::fromLatin1(one.key));
        for (qsizetype i = 0; i < one.texts.size(); ++i)
            EXPECT_TRUE(labelText(view, i).startsWith(one.texts[i])) << one.key << ": " << labelText(view, i).toStdString();
    }
    // The last view is the one for gone/panel: with no plug-in to name it, the title falls back to
    // a plain word and the plug-in label is hidden.
    EXPECT_EQ(views.back()->titleLabel()->text(), QStringLiteral("Panel"));
    EXPECT_FALSE(views.back()->pluginLabel()->isVisibleTo(views.back().get()));
}

TEST_F(PluginPanelViewTest, aCaretMoveRedrawsThePanelThatFollowsItAndARefreshRedrawsEvery)
{
    addPlugin(QStringLiteral("two"), QStringLiteral("Two"), R"(
        halvenor.addPanel({id: 'caret', title: 'Caret', followsCaret: true, render: () => [{type: 'heading', text: 'c'}]});
        halvenor.addPanel({id: 'still', title: 'Still', render: () => [{type: 'heading', text: 's'}]});
    )");
    load();
    PluginPanelView &follower = panel(QStringLiteral("two/caret"));
    PluginPanelView &still = panel(QStringLiteral("two/still"));
    // Later counts are taken relative to these, so the test doesn't depend on how many draws it
    // takes to show a view.
    const int followerRenders = follower.renderCount();
    const int stillRenders = still.renderCount();
    emit NotificationHub::shared().pluginCaretDidMove();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(follower.renderCount(), followerRenders + 1);
    EXPECT_EQ(still.renderCount(), stillRenders);
    // A refresh ignores followsCaret. The follower now stands at two draws above its start, one
    // from the caret and one from this; the still panel stands at one.
    emit NotificationHub::shared().pluginPanelsNeedRefresh();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(follower.renderCount(), followerRenders + 2);
    EXPECT_EQ(still.renderCount(), stillRenders + 1);
}

TEST_F(PluginPanelViewTest, aGrantGivenInManagePluginsRedrawsThePanelThatAsksAfterIt)
{
    // Written by hand because addPlugin's manifest has no commands entry, which this plug-in needs
    // to ask for queries.
    const QString folder = pluginFolder() + QStringLiteral("/asker.halvenorplugin");
    write(folder + QStringLiteral("/manifest.json"), R"({"id": "asker", "name": "Asker", "commands": "query"})");
    write(folder + QStringLiteral("/main.js"), R"(
        halvenor.addPanel({id: 'a', title: 'A', render: () => [{type: 'text', text: halvenor.canRunQuery() ? 'allowed' : 'ask first'}]});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("asker/a"));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(labelText(view, 0), QStringLiteral("ask first"));
    const std::expected<PluginBundle, PluginLoadError> bundle = PluginBundle::read(folder);
    ASSERT_TRUE(bundle.has_value());
    // Nothing asks the view to redraw: the change of the grant alone must lead to it. The script
    // calls canRunQuery() on each render, so the new text proves a fresh draw.
    plugins->preferences()->setAllows(PluginPreferences::Capability::commandQuery, true, *bundle);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(labelText(view, 0), QStringLiteral("allowed"));
}

// An example plug-in of the catalogue, as its package unpacks it, allowed to read command
// output (the terminal itself is not wired into a panel alone), over the project folder.
class ExamplePanelTest : public PluginPanelViewTest {
protected:
    // Copies the example's two files from the source tree into the test's plug-in folder, loads
    // it, grants it command queries and shows the panel. The project folder should be filled
    // before the call, or at least before the panel is told to look at it.
    PluginPanelView &loadExample(const QString &folder, const QString &panelKey)
    {
        const QString source = QStringLiteral(HALVENOR_SOURCE_DIR "/plugins/examples/") + folder;
        const QString target = pluginFolder() + u'/' + folder;
        for (const QString &file : {QStringLiteral("manifest.json"), QStringLiteral("main.js")}) {
            QFile read(source + u'/' + file);
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // has to return a reference.
            EXPECT_TRUE(read.open(QIODevice::ReadOnly));
            write(target + u'/' + file, read.readAll());
        }
        load();
        // The folder is handed to the plug-ins as they load.
        plugins->setFolderRootProvider([this] { return std::optional(projectFolder()); });
        // The manager exists only once load() has made it, and by then the plug-ins have loaded
        // without a folder. The second reload lets them start again with it.
        plugins->reload();
        // The grant is given for the bundle as read from the copied folder. A failed read is
        // reported, and then skipped so that an empty result is not dereferenced.
        const std::expected<PluginBundle, PluginLoadError> bundle = PluginBundle::read(target);
        EXPECT_TRUE(bundle.has_value());
        if (bundle)
            plugins->preferences()->setAllows(PluginPreferences::Capability::commandQuery, true, *bundle);
        return panel(panelKey);
    }
    // Adds a file to the project folder. The owner's execute bit is added to the permissions the
    // file already has, which makes it count as an executable.
    void project(const QString &name, const QByteArray &bytes, bool executable = false)
    {
        const QString path = projectFolder() + u'/' + name;
        write(path, bytes);
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // Clicks `id` and waits for the panel to show what came back.
    static bool chooseAndWait(PluginPanelView &view, const QString &id, const std::function<bool()> &answered)
    {
        // The answer arrives after the call returns, so the event loop runs until the condition
        // holds. The result is false after twenty seconds without it.
        view.selected(id);
        return QTest::qWaitFor(answered, 20000);
    }
    // Reads the view's nodes instead of its widgets, and only the top level: rows inside a section
    // are not collected. A row is written as title|detail, for example all|make target; without a
    // detail the bar ends the text.
    static QStringList rowTitles(const PluginPanelView &view)
    {
        QStringList titles;
        for (const PanelNode &node : view.nodes())
            if (const auto *rows = std::get_if<PanelNode::Rows>(&node.value))
                for (const PanelRow &row : rows->rows)
                    titles << row.title + u'|' + row.detail.value_or(QString());
        return titles;
    }
    // "Title" for an enabled button, "(Title)" for a disabled one.
    static QStringList buttons(const PluginPanelView &view)
    {
        QStringList shown;
        for (const PanelNode &node : view.nodes())
            if (const auto *button = std::get_if<PanelButton>(&node.value))
                shown << (button->isEnabled ? button->title : u'(' + button->title + u')');
        return shown;
    }
};

TEST_F(ExamplePanelTest, launcherListsScriptsTargetsAndExecutablesOfTheFolder)
{
    project(QStringLiteral("package.json"), R"({"scripts": {"greet": "echo hi", "watch": "tsc -w"}})");
    // Only real targets may be listed. VAR := 1 contains a colon but is an assignment, and %.o:
    // %.c is a pattern rule, so all and clean are what remains.
    project(QStringLiteral("Makefile"), "VAR := 1\nall: main.o\n\tcc main.o\n%.o: %.c\n\tcc -c $<\nclean:\n\trm -f *.o\n");
    // Placed in a subfolder, so the list has to show its path relative to the project:
    // tools/serve.sh.
    project(QStringLiteral("tools/serve.sh"), "#!/bin/sh\n", true);
    PluginPanelView &view = loadExample(QStringLiteral("Launcher.halvenorplugin"), QStringLiteral("com.halvenor.example.launcher/launcher"));
    ASSERT_TRUE(chooseAndWait(view, QStringLiteral("scan"), [&] { return !rowTitles(view).isEmpty(); }));
    EXPECT_EQ(rowTitles(view), (QStringList{
                                   QStringLiteral("greet|npm run · echo hi"),
                                   QStringLiteral("watch|npm run · tsc -w"),
                                   QStringLiteral("all|make target"),
                                   QStringLiteral("clean|make target"),
                                   QStringLiteral("tools/serve.sh|executable"),
                               }));
}

TEST_F(ExamplePanelTest, buildAndRunTakesAHandWrittenMakefileFirstAndOffersOnlyTheScriptsNpmHas)
{
    // The first row has both files, and the Makefile must win. The other two have no Makefile, and
    // a button is enabled only if package.json has the script for it: build for Build, test for
    // Test, start for Run.
    const struct {
        QByteArray makefile;
        QByteArray packageJSON;
        QString system;
        QStringList buttons;
    } rows[] = {
        {"all:\n\ttrue\n", R"({"scripts": {"test": "jest"}})", QStringLiteral("make"), {"Build", "Test", "Run"}},
        {{}, R"({"scripts": {"test": "jest"}})", QStringLiteral("npm"), {"(Build)", "Test", "(Run)"}},
        {{}, R"({"scripts": {"build": "tsc", "start": "node ."}})", QStringLiteral("npm"), {"Build", "(Test)", "Run"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.system.toStdString() + ' ' + row.packageJSON.toStdString());
        // Emptied for each row; otherwise the first row's Makefile would still be there and turn
        // the npm rows into make projects.
        QDir(projectFolder()).removeRecursively();
        QDir().mkpath(projectFolder());
        if (!row.makefile.isEmpty())
            project(QStringLiteral("Makefile"), row.makefile);
        project(QStringLiteral("package.json"), row.packageJSON);
        // loadExample makes a new manager, so the views of the last row go first, then the manager
        // they refer to.
        views.clear();
        plugins.reset();
        PluginPanelView &view
            = loadExample(QStringLiteral("BuildAndRun.halvenorplugin"), QStringLiteral("com.halvenor.example.buildandrun/buildandrun"));
        // All three buttons are drawn even when disabled, so their number shows that the answer is
        // in, whichever system was found.
        ASSERT_TRUE(chooseAndWait(view, QStringLiteral("look"), [&] { return buttons(view).size() == 3; }));
        EXPECT_EQ(buttons(view), row.buttons);
        // True if a top-level text block holds exactly this text, wherever it stands among the
        // nodes.
        const auto said = [&](const QString &text) {
            return std::ranges::any_of(view.nodes(), [&](const PanelNode &node) {
                const auto *shown = std::get_if<PanelNode::Text>(&node.value);
                return shown && shown->text == text;
            });
        };
        EXPECT_TRUE(said(row.system + QStringLiteral(" project in ") + projectFolder()));
    }
}

TEST_F(PluginPanelViewTest, aRenderThatAsksForARedrawIsDrawnOnce)
{
    // Each render asks for a refresh, which would go on forever if it were honoured. The counter
    // lives outside render and keeps its value between draws, so a second draw would show 2.
    addPlugin(QStringLiteral("loop"), QStringLiteral("Loop"), R"(
        let renders = 0;
        halvenor.addPanel({id: 'l', title: 'L', render: () => { halvenor.refreshPanels(); return [{type: 'heading', text: String(++renders)}]; }});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("loop/l"));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(labelText(view, 0), QStringLiteral("1"));
    EXPECT_EQ(view.renderCount(), 1);
}

TEST_F(PluginPanelViewTest, aSubmitReachesThePluginAndRedrawsWhileTheFieldKeepsItsText)
{
    // onSubmit stores what it was given before it may throw, so even the failing submit leaves
    // something new for the redraw to show.
    addPlugin(QStringLiteral("ask"), QStringLiteral("Ask"), R"(
        let said = 'nothing';
        halvenor.addPanel({id: 'a', title: 'A', render: () => [
            {type: 'text', text: 'said ' + said},
            {type: 'field', id: 'q', placeholder: 'Ask'},
            {type: 'rows', rows: [{title: '<img src="x.png">', badge: '<b>1</b>'}]}],
          onSubmit: (field, value) => { said = field + ':' + value; if (value === 'fail') throw new Error('refused'); }});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("ask/a"));
    auto *field = nodeView<PanelFieldView>(view, 1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Ask"));
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("hello"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(labelText(view, 0), QStringLiteral("said q:hello"));
    // The field's view is reused, which is why the typed text outlives a redraw in which the
    // script gives no value for it.
    EXPECT_EQ(nodeView<PanelFieldView>(view, 1), field);
    EXPECT_EQ(field->text(), QStringLiteral("hello"));

    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("fail"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(labelText(view, 0), QStringLiteral("said q:fail")) << "a failed submit still redraws";
    // The error of a failed submit goes to the plug-in's log without an alert, unlike one thrown
    // by onSelect.
    EXPECT_TRUE(plugins->runtime(QStringLiteral("ask"))->log().last().contains(QStringLiteral("refused")));
    EXPECT_TRUE(alerts.isEmpty());

    // What the plug-in writes is shown as the characters it wrote.
    const PanelListLine line = nodeView<PanelRowsView>(view, 2)->model().line(0);
    EXPECT_EQ(line.title, QStringLiteral("<img src=\"x.png\">"));
    // By default a QLabel guesses whether its text is rich text, and would then render tags; plain
    // text rules that out.
    EXPECT_EQ(nodeView<PanelLabelView>(view, 0)->label()->textFormat(), Qt::PlainText);
}

TEST_F(PluginPanelViewTest, aHundredThousandRowsAreOneListAndAPluginSwitchedOffSaysSo)
{
    addPlugin(QStringLiteral("many"), QStringLiteral("Many"), R"(
        halvenor.addPanel({id: 'm', title: 'Many', render: () => {
            const rows = [];
            for (let i = 0; i < 100000; ++i) rows.push({title: 'Row ' + i});
            return [{type: 'rows', rows}];
        }});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("many/m"));
    auto *rows = nodeView<PanelRowsView>(view, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->model().rowCount(), 100'000);
    // findChildren also looks below direct children, so the limit covers the whole tree under the
    // rows view.
    EXPECT_TRUE(rows->findChildren<QWidget *>().size() < 5) << "one painted list, not a widget per row";

    // The new preference is applied by the reload. The view outlives it and looks for its plug-in
    // again on the next draw, where it finds none.
    plugins->preferences()->setDisabledIDs({QStringLiteral("many")});
    plugins->reload();
    view.refreshButton()->click();
    EXPECT_EQ(labelText(view, 0), QStringLiteral("This panel's plugin is not loaded."));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Panel"));
}

TEST_F(PluginPanelViewTest, aRedrawKeepsWhereThePanelWasScrolledAndWhatHadTheKeyboard)
{
    // Every title carries the number of the draw, so the test can tell that the rows were really
    // replaced. The two sections share an id on purpose.
    addPlugin(QStringLiteral("long"), QStringLiteral("Long"), R"(
        let draws = 0;
        halvenor.addPanel({id: 'l', title: 'L', render: () => {
            ++draws;
            const rows = [];
            for (let i = 0; i < 3000; ++i) rows.push({title: 'Row ' + i + ' of draw ' + draws});
            return [{type: 'field', id: 'f'}, {type: 'rows', rows},
                    {type: 'section', id: 'twin', title: 'A', collapsed: true, children: [{type: 'text', text: 'a'}]},
                    {type: 'section', id: 'twin', title: 'B', collapsed: true, children: [{type: 'text', text: 'b'}]}];
        }});
    )");
    load();
    PluginPanelView &view = panel(QStringLiteral("long/l"));
    // A widget has the keyboard focus only while its window is the active one, so hasFocus() below
    // depends on this.
    QApplication::setActiveWindow(&view);
    auto *field = nodeView<PanelFieldView>(view, 0);
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("draft"));
    QScrollBar *bar = view.scrollArea()->verticalScrollBar();
    // The scroll area learns the rows' height from a layout pass of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 1000; }, 30'000)) << bar->maximum();
    // Halfway down, well over 400 pixels from either end, so a jump to the top or a clamp to the
    // bottom would change the value.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    view.refreshButton()->click();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // The first draw came from showing the panel and the click made the second. With that settled,
    // the checks below show what survived it: scroll position, field view, draft text and focus.
    EXPECT_EQ(nodeView<PanelRowsView>(view, 1)->model().rows().first().title, QStringLiteral("Row 0 of draw 2"));
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(nodeView<PanelFieldView>(view, 0), field);
    EXPECT_EQ(field->text(), QStringLiteral("draft"));
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // Two sections of one id open and close together.
    nodeView<PanelSectionView>(view, 2)->header()->click();
    // Only the first twin's header was clicked. The open state is kept by id, so the other has to
    // follow.
    EXPECT_FALSE(nodeView<PanelSectionView>(view, 2)->isCollapsed());
    EXPECT_FALSE(nodeView<PanelSectionView>(view, 3)->isCollapsed());
}

} // namespace
