/*
 * Drives the dialogs of a FileDialogPanelPresenter and checks what each panel hands back when it
 * is accepted or cancelled. A test first queues an answer with whenTheDialogOpens() and then calls
 * a choose method, which stays in the dialog's event loop until that answer closes the dialog. The
 * order matters: a panel opened with no answer queued would wait for ever. Answers type, pick and
 * accept as a person would, and copy what they saw into locals of the test for checking after the
 * call returns.
 */
#include "Views/FileDialogPanelPresenter.h"

#include "support/IsolatedTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the file dialog that opens next, once it is up: `answer` gets it, or it is rejected.
void whenTheDialogOpens(std::function<void(QFileDialog &)> answer)
{
    // A zero timer fires only once an event loop runs, which here is the loop of the modal dialog.
    // `answer` is moved into the closure because this function has returned by then.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (answer)
            answer(*dialog);
        else
            dialog->reject();
    });
}

class FileDialogPanelPresenterTest : public IsolatedTest {};

TEST_F(FileDialogPanelPresenterTest, TheSavePanelStartsWithTheNameInTheFolderAndTakesTheNameAsTyped)
{
    QDir(root()).mkdir(QStringLiteral("docs"));
    FileDialogPanelPresenter presenter;
    QString seenFolder;
    QString seenName;
    // Capturing locals by reference works because chooseSaveLocation() returns only after the
    // answer has run.
    whenTheDialogOpens([&](QFileDialog &dialog) {
        seenFolder = dialog.directory().absolutePath();
        // Read before selectFile(), which puts "notes" in place of the proposed name.
        seenName = dialog.findChild<QLineEdit *>()->text();
        dialog.selectFile(QStringLiteral("notes"));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const std::optional<QUrl> chosen = presenter.chooseSaveLocation({QStringLiteral("new 3"), pathFor("docs")});
    EXPECT_EQ(seenFolder, pathFor("docs"));
    EXPECT_EQ(seenName, QStringLiteral("new 3"));
    EXPECT_EQ(chosen, QUrl::fromLocalFile(pathFor("docs/notes"))) << "no extension is added";

    // An empty function takes the reject branch, so this is the cancelled panel.
    whenTheDialogOpens({});
    EXPECT_EQ(presenter.chooseSaveLocation({QStringLiteral("x"), std::nullopt}), std::nullopt);
}

TEST_F(FileDialogPanelPresenterTest, TheOpenPanelGivesTheChosenFilesOrNothing)
{
    // The files must exist, since a dialog in ExistingFiles mode does not accept names it cannot
    // find.
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile file(pathFor(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogPanelPresenter presenter;
    QString title;
    whenTheDialogOpens([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        dialog.setDirectory(root());
        // Several names are typed each in quotes with a space between. They are relative, so the
        // directory has to be set first.
        dialog.findChild<QLineEdit *>()->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const QList<QUrl> chosen = presenter.chooseFilesToOpen({QStringLiteral("Open one or more files")});
    EXPECT_EQ(title, QStringLiteral("Open one or more files"));
    EXPECT_EQ(chosen, QList<QUrl>({QUrl::fromLocalFile(pathFor("a.txt")), QUrl::fromLocalFile(pathFor("b.txt"))}));

    whenTheDialogOpens({});
    EXPECT_TRUE(presenter.chooseFilesToOpen({QStringLiteral("Open one or more files")}).isEmpty());
}

TEST_F(FileDialogPanelPresenterTest, AFolderPanelThatShowsItsMessageIsQtsOwnWithTheMessageInside)
{
    QDir(root()).mkdir(QStringLiteral("exports"));
    FileDialogPanelPresenter presenter;
    QString shown;
    // Starts as true so that the check below fails if the answer never ran.
    bool native = true;
    whenTheDialogOpens([&](QFileDialog &dialog) {
        native = !dialog.testOption(QFileDialog::DontUseNativeDialog);
        // A label that exists but is hidden counts as no message: `shown` stays empty and differs
        // from `message`.
        if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("panelMessage")))
            shown = label->isVisible() ? label->text() : QString();
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.setDirectory(root());
        dialog.selectFile(QStringLiteral("exports"));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const QString message = QStringLiteral("Where do exports go?\n\nAsked by “Probe”.");
    const QList<QUrl> chosen = presenter.chooseFolders({message, QStringLiteral("Choose"), false, true});
    EXPECT_FALSE(native);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(chosen, QList<QUrl>{QUrl::fromLocalFile(pathFor("exports"))});
}

} // namespace

namespace {

TEST_F(FileDialogPanelPresenterTest, TheItemPanelTakesAPackageOrAPluginFolderButGoesIntoOtherFolders)
{
    QDir(root()).mkpath(QStringLiteral("Tool.halvenorplugin"));
    QDir(root()).mkpath(QStringLiteral("plain"));
    // Opening for writing creates the file. It stays empty, as the test looks only at which URL
    // comes back.
    QFile package(pathFor("tool.halvenorplugin.zip"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    FileDialogPanelPresenter presenter;
    const FilePanelPresenter::ItemPanel panel{QStringLiteral("Choose a plug-in."), QStringLiteral("Install")};
    // Runs one panel with `typed` in the name field and returns the choice. `stillOpen` tells
    // whether accepting left the dialog up.
    const auto choosing = [&](const QString &typed, bool &stillOpen) {
        whenTheDialogOpens([&, typed](QFileDialog &dialog) {
            EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Install"));
            EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("panelMessage"))->text(), QStringLiteral("Choose a plug-in."));
            dialog.setDirectory(root());
            dialog.findChild<QLineEdit *>()->setText(typed);
            QMetaObject::invokeMethod(&dialog, "accept");
            stillOpen = dialog.isVisible();
            // Accepting a folder that is only gone into does not end the dialog, so it is rejected
            // here; otherwise chooseItem() would not return.
            if (stillOpen)
                dialog.reject();
        });
        return presenter.chooseItem(panel);
    };

    // Each call overwrites this, so the last check speaks of "plain" alone.
    bool stillOpen = false;
    EXPECT_EQ(choosing(QStringLiteral("tool.halvenorplugin.zip"), stillOpen), QUrl::fromLocalFile(pathFor("tool.halvenorplugin.zip")));
    EXPECT_EQ(choosing(QStringLiteral("Tool.halvenorplugin"), stillOpen), QUrl::fromLocalFile(pathFor("Tool.halvenorplugin")));
    EXPECT_EQ(choosing(QStringLiteral("plain"), stillOpen), std::nullopt);
    EXPECT_TRUE(stillOpen) << "an ordinary folder is gone into, not taken";
}

} // namespace
