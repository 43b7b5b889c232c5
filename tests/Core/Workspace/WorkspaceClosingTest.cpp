/*
 * Closes tabs, panes and the whole window through a Workspace and checks who is asked, what each
 * answer does and which documents remain. Answers are queued in alerts.answers, and save locations
 * in panels.saveLocations, before the call that uses them. Each alert takes the answer at the
 * front; with none left it gets its last button, and a panel without a location counts as
 * cancelled. The list of shown alerts is never cleared here, so counts run on from step to step
 * within a test. Reading a file back from disk tells a save from a discard.
 */
#include "WorkspaceFilesFixture.h"
#include "Core/Session/WindowSession.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class WorkspaceClosingTest : public WorkspaceFilesTest {
protected:
    // The file on disk keeps "text\n" while the buffer holds "text\nmore", so the two outcomes of
    // a close can be told apart afterwards.
    EditorDocument *modified(const QString &name)
    {
        EditorDocument *document = opened(name, "text\n");
        type(*document, QStringLiteral("more"));
        return document;
    }

    // A second pane showing `documents`, the first of them selected.
    void showInSecondPane(const QList<EditorDocument *> &documents)
    {
        // The list is a copy: the new pane exists for the workspace only once setGroups hands it
        // back. It is appended, so beside a single pane it gets index 1. `documents` must not be
        // empty, because its first entry becomes the selection.
        QList<EditorGroup> groups = workspace->groups();
        EditorGroup second;
        for (EditorDocument *document : documents)
            second.documentIDs << document->id();
        second.selectedID = documents.first()->id();
        groups << second;
        workspace->setGroups(groups);
    }
};

TEST_F(WorkspaceClosingTest, CloseAllStopsAtTheFirstRefusal)
{
    EditorDocument *first = modified(QStringLiteral("1.txt"));
    EditorDocument *middle = modified(QStringLiteral("2.txt"));
    EditorDocument *last = modified(QStringLiteral("3.txt"));
    // The window closes from the last tab backwards: 3.txt takes "Don’t Save" and goes, 2.txt
    // takes "Cancel", and 1.txt is never reached.
    alerts.answers = {QStringLiteral("Don’t Save"), QStringLiteral("Cancel")};
    EXPECT_FALSE(workspace->closeAll());
    EXPECT_EQ(alerts.messages(), QStringList({QStringLiteral("Save changes to “3.txt” before closing?"),
                                              QStringLiteral("Save changes to “2.txt” before closing?")}));
    EXPECT_EQ(alerts.shown.first().buttons,
              QStringList({QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")}));
    // A refusal undoes nothing: 3.txt, closed before it, stays closed.
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>({first, middle}));
    EXPECT_FALSE(workspace->groups().first().documentIDs.contains(last->id()));

    // The second run starts again at the last remaining tab, so "Save" goes to 2.txt and "Don’t
    // Save" to 1.txt.
    alerts.answers = {QStringLiteral("Save"), QStringLiteral("Don’t Save")};
    EXPECT_TRUE(workspace->closeAll());
    EXPECT_EQ(read(QUrl::fromLocalFile(pathFor("2.txt"))), "text\nmore");
    EXPECT_EQ(read(QUrl::fromLocalFile(pathFor("1.txt"))), "text\n");
    EXPECT_TRUE(workspace->documents().isEmpty());
    EXPECT_EQ(workspace->activeDocument(), nullptr);
}

TEST_F(WorkspaceClosingTest, SavingAnUntitledDocumentOnCloseCanBeCancelledInThePanel)
{
    EditorDocument *document = workspace->newDocument();
    type(*document, QStringLiteral("keep me"));
    // "Save" on an untitled document leads to the save panel, and no location is scripted. The
    // cancelled panel counts as a refusal, so the document and its text stay.
    alerts.answers = {QStringLiteral("Save")};
    EXPECT_FALSE(workspace->closeAll());
    EXPECT_EQ(panels.savePanels.size(), 1);
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>{document});

    alerts.answers = {QStringLiteral("Save")};
    panels.saveLocations.push_back(QUrl::fromLocalFile(pathFor("kept.txt")));
    EXPECT_TRUE(workspace->closeTab(*document, 0));
    EXPECT_EQ(read(QUrl::fromLocalFile(pathFor("kept.txt"))), "keep me");
}

TEST_F(WorkspaceClosingTest, ATabShownInTwoPanesAsksOnlyWhenItsLastTabCloses)
{
    EditorDocument *document = modified(QStringLiteral("both.txt"));
    showInSecondPane({document});
    // Pane 1 still shows the document, so nothing would be lost and nothing is asked. Pane 0 stays
    // in the list though it is now empty, which keeps the second pane at index 1.
    EXPECT_TRUE(workspace->closeTab(*document, 0));
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(workspace->documents().contains(document));
    EXPECT_TRUE(document->isDirty());

    // This is the last tab of a modified document, so the question comes. No answer is queued,
    // hence the alert gets its last button, Cancel.
    EXPECT_FALSE(workspace->closeTab(*document, 1)) << "cancelled";
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(workspace->groups().at(1).documentIDs.contains(document->id()));

    // Index 7 names no pane, and pane 0 no longer holds the document. Both calls have nothing to
    // close, which counts as success and adds no alert to the one already shown.
    EXPECT_TRUE(workspace->closeTab(*document, 7));
    EXPECT_TRUE(workspace->closeTab(*document, 0)) << "not in that pane";
    EXPECT_EQ(alerts.shown.size(), 1);
}

TEST_F(WorkspaceClosingTest, WhatCloseOthersSavedAndPluginBuffersClose)
{
    EditorDocument *kept = opened(QStringLiteral("kept.txt"), "k");
    EditorDocument *dirty = modified(QStringLiteral("dirty.txt"));
    EditorDocument *untitledClean = workspace->newDocument();
    EditorDocument *untitledDirty = workspace->newDocument();
    type(*untitledDirty, QStringLiteral("x"));
    std::expected<EditorDocument *, Workspace::VirtualError> virtualBuffer = workspace->openVirtual(
        {QStringLiteral("org.x"), QStringLiteral("k"), std::nullopt, VirtualSource::Presentation::text},
        QStringLiteral("Plug-in"), QStringLiteral("v"));
    ASSERT_TRUE(virtualBuffer);
    // Typing turns the buffer from "v" into "v!", so closeSaved has to treat it as modified and
    // keep it.
    type(**virtualBuffer, QStringLiteral("!"));

    workspace->closeSaved();
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>({dirty, untitledDirty, *virtualBuffer}));
    EXPECT_FALSE(workspace->document(kept->id()));
    EXPECT_FALSE(workspace->document(untitledClean->id()));

    // The one Cancel is meant for dirty.txt, which therefore stays. A question about the virtual
    // buffer would show up as a second message.
    alerts.answers = {QStringLiteral("Cancel")};
    workspace->closeOthers(*untitledDirty);
    EXPECT_EQ(alerts.messages(), QStringList{QStringLiteral("Save changes to “dirty.txt” before closing?")})
        << "a plug-in's buffer closes without a question";
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>({dirty, untitledDirty}));
}

TEST_F(WorkspaceClosingTest, ClosingOthersInAPaneGoesOnPastARefusal)
{
    EditorDocument *a = modified(QStringLiteral("a.txt"));
    EditorDocument *b = opened(QStringLiteral("b.txt"), "b");
    EditorDocument *c = modified(QStringLiteral("c.txt"));
    // Here the tabs are taken from the front, unlike in closeAll: a.txt gets Cancel and stays,
    // then c.txt gets "Don’t Save" and goes. The other order would have kept c.txt instead.
    alerts.answers = {QStringLiteral("Cancel"), QStringLiteral("Don’t Save")};
    workspace->closeOthersInPane(*b, 0);
    EXPECT_EQ(workspace->groups().first().documentIDs, QList<QUuid>({a->id(), b->id()}));
    EXPECT_FALSE(workspace->document(c->id()));
    // There is no pane 3, so no tab closes and the count stays at the two earlier questions.
    workspace->closeOthersInPane(*b, 3);
    EXPECT_EQ(alerts.shown.size(), 2);
}

TEST_F(WorkspaceClosingTest, AForgottenDocumentLeavesItsFileInHistoryAndItsBackupGoes)
{
    EditorDocument *document = modified(QStringLiteral("h.txt"));
    const QUuid id = document->id();
    const QUrl url = *document->url();
    workspace->session().snapshots().backUp(*document);
    // The backup has to be finished before it is looked up. The assertion that follows makes sure
    // there is one, since its absence after forget would otherwise prove nothing.
    workspace->session().snapshots().waitForWrites();
    ASSERT_TRUE(workspace->session().snapshots().text(id));

    QList<EditorGroup> groups = workspace->groups();
    // One place names the open document by id and URL, the other a file by URL alone. Only the
    // first has an id to lose when the document is forgotten.
    groups.first().history.places = {{id, url}, {std::nullopt, QUrl::fromLocalFile(pathFor("other.txt"))}};
    groups.first().history.position = 1;
    workspace->setGroups(groups);

    workspace->forget(*document);
    workspace->session().snapshots().waitForWrites();
    EXPECT_FALSE(workspace->session().snapshots().text(id));
    const NavigationHistory &history = workspace->groups().first().history;
    ASSERT_EQ(history.places.size(), 2);
    // The place survives with its URL, so the file can still be reached from history without the
    // document.
    EXPECT_EQ(history.places.first(), (NavigationPlace{std::nullopt, url}));
    EXPECT_TRUE(workspace->groups().first().documentIDs.isEmpty());
    EXPECT_TRUE(workspace->documents().isEmpty());
}

TEST_F(WorkspaceClosingTest, RenamingAnUntitledTab)
{
    EditorDocument *untitled = workspace->newDocument();
    // The name is trimmed at both ends before it is used. One made of white space alone is refused
    // below and leaves "Draft" standing.
    EXPECT_TRUE(workspace->rename(*untitled, QStringLiteral("  Draft \n")));
    EXPECT_EQ(untitled->displayName(), QStringLiteral("Draft"));
    EXPECT_FALSE(workspace->rename(*untitled, QStringLiteral(" \t\n")));
    EXPECT_EQ(untitled->displayName(), QStringLiteral("Draft"));
    EditorDocument *file = opened(QStringLiteral("f.txt"), "f");
    // A document that has a file is not renamed this way; its displayed name stays that of the
    // file.
    EXPECT_FALSE(workspace->rename(*file, QStringLiteral("Other")));
    EXPECT_EQ(file->displayName(), QStringLiteral("f.txt"));
}

} // namespace
