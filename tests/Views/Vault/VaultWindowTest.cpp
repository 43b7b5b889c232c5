/*
 * Checks the vault window against the controller behind it: the header, the screen on show, the
 * error banner, keyboard focus and the menus. A test brings the controller to a state, directly or
 * by typing and clicking in widgets found by object name, then calls settleView() so that the view
 * catches up before it is read. Hidden widgets can still be found by name, so a test can tell a
 * field that was emptied from one that is only out of sight. Failed writes are brought about with
 * FullDisk, and save panels are answered through the fixture's panels.
 */
#include "VaultWindowFixture.h"

#include "Views/Vault/VaultErrorBanner.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace {

class VaultWindowTest : public VaultWindowFixture {};

TEST_F(VaultWindowTest, TheWindowIsTitledSizedAndMadeOnceByTheFirstShowing)
{
    VaultWindow &shown = window();
    EXPECT_EQ(shown.windowTitle(), u"Halvenor Vault"_qs);
    EXPECT_EQ(shown.size(), QSize(880, 580));
    EXPECT_EQ(shown.minimumSize(), QSize(720, 480));
    // Closing only hides the window. The next show() has to bring back the same object, which is
    // why addresses are compared and not titles.
    shown.close();
    EXPECT_FALSE(shown.isVisible());
    controller->show();
    EXPECT_EQ(host->window(), &shown);
    EXPECT_TRUE(shown.isVisible());
}

// The header and the screen for each state the controller can be in, as a person sees them.
TEST_F(VaultWindowTest, TheHeaderAndTheScreenFollowTheVaultsState)
{
    // One row of the table: reach takes a newly made controller to the state, and the rest is what
    // must then be on show. An empty saveState means that the label is hidden, not that its text
    // is empty.
    struct Case {
        const char *state;
        std::function<void()> reach;
        VaultView::Screen screen;
        QString icon;
        std::optional<QString> saveState;
        bool backUp;
        bool lockButton;
        bool banner;
        bool retry;
    };
    // Shared by the rows that start from an unlocked vault and then add a step of their own.
    const auto unlockedWith = [this] { openUnlocked({note(u"One"_qs, u"text"_qs)}); };
    const QList<Case> cases = {
        {"no vault", [this] { window(); }, VaultView::Screen::unlock, u"lock"_qs, std::nullopt,
         false, false, false, false},
        {"open and locked", [this] { openLocked({note(u"One"_qs, u"text"_qs)}); },
         VaultView::Screen::unlock, u"lock"_qs, u"Encrypted on disk"_qs, true, false, false, false},
        {"unlocked", unlockedWith, VaultView::Screen::notes, u"lock.open"_qs, u"Encrypted on disk"_qs, true, true, false, false},
        {"unsaved changes that cannot be written",
         [this, unlockedWith] {
             unlockedWith();
             // Has to exist before the note is added and last until flush() has returned, so that
             // no save in between succeeds. The result of flush() is dropped because the row
             // checks the failure through the label, the banner and the retry button.
             const FullDisk full;
             controller->addNote();
             static_cast<void>(controller->flush());
         },
         VaultView::Screen::notes, u"lock.open"_qs, u"Not saved to disk"_qs, true, true, true, true},
        {"creating", [this] { window().vault().beginCreate(); }, VaultView::Screen::passwordForm,
         u"lock"_qs, std::nullopt, false, false, false, false},
        {"changing the password",
         [this, unlockedWith] {
             unlockedWith();
             controller->setChangingPassword(true);
         },
         VaultView::Screen::passwordForm, u"lock.open"_qs, u"Encrypted on disk"_qs, true, true, false, false},
        {"a new recovery key",
         [this, unlockedWith] {
             unlockedWith();
             controller->recovery();
         },
         VaultView::Screen::recovery, u"lock.open"_qs, u"Encrypted on disk"_qs, true, true, false, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.state);
        // Each row starts from nothing. The host goes first, as it was built on the controller;
        // with host null, the next window() call makes a new one for the new controller.
        host.reset();
        controller.reset();
        make();
        row.reach();
        settleView();
        EXPECT_EQ(view().shownScreen(), row.screen);
        EXPECT_EQ(named(u"vaultTitleIcon"_qs)->property("symbol").toString(), row.icon);
        EXPECT_EQ(shown(u"vaultSaveState"_qs), row.saveState.has_value());
        if (row.saveState) {
            EXPECT_EQ(named<QLabel>(u"vaultSaveState"_qs)->text(), *row.saveState);
        }
        EXPECT_EQ(shown(u"vaultBackUpButton"_qs), row.backUp);
        EXPECT_TRUE(shown(u"vaultOpenButton"_qs));
        EXPECT_TRUE(shown(u"vaultCreateButton"_qs));
        EXPECT_EQ(shown(u"vaultLockButton"_qs), row.lockButton);
        EXPECT_EQ(shown(u"vaultErrorBanner"_qs), row.banner);
        EXPECT_EQ(shown(u"vaultRetrySaveButton"_qs), row.retry);
        // Without this computer's unlock item there is no button for it.
        EXPECT_FALSE(shown(u"vaultComputerUnlockButton"_qs));
        // True for the "no vault" row alone: the locked row shows the unlock screen too, but has a
        // vault loaded.
        EXPECT_EQ(shown(u"vaultWelcomeCreateButton"_qs), row.screen == VaultView::Screen::unlock && !controller->isLoaded());
    }
}

TEST_F(VaultWindowTest, MismatchedPasswordsSayWhyAndAskForNoFile)
{
    window().vault().beginCreate();
    settleView();
    QTest::keyClicks(named<QLineEdit>(u"vaultNewPasswordField"_qs), u"a long enough password"_qs);
    // Return in the first field does not submit.
    QTest::keyClick(named<QLineEdit>(u"vaultNewPasswordField"_qs), Qt::Key_Return);
    settleView();
    EXPECT_FALSE(shown(u"vaultErrorBanner"_qs));
    // The two entries are equally long and differ only in the last letter, so the message can only
    // come from comparing them.
    QTest::keyClicks(named<QLineEdit>(u"vaultConfirmationField"_qs), u"a long enough passwork"_qs);
    QTest::keyClick(named<QLineEdit>(u"vaultConfirmationField"_qs), Qt::Key_Return);
    settleView();
    EXPECT_EQ(named<QLabel>(u"vaultErrorMessage"_qs)->text(), u"The passwords do not match."_qs);
    EXPECT_TRUE(shown(u"vaultErrorBanner"_qs));
    // The comparison comes before the save panel, so a person is not asked for a filename that
    // would then go unused.
    EXPECT_TRUE(panels.askedToSave.isEmpty());
    EXPECT_EQ(view().shownScreen(), VaultView::Screen::passwordForm);
}

TEST_F(VaultWindowTest, AnExistingFileChosenForANewVaultIsLeftAlone)
{
    const QByteArray before = "an older vault\n";
    writeTestFile(vaultPath(), before);
    // The panel answers with the path of the file just written. Both fields get the same password
    // below, so the form passes its own check and the refusal comes from the file being there.
    panels.saveAt = vaultUrl();
    window().vault().beginCreate();
    settleView();
    for (const char *name : {"vaultNewPasswordField", "vaultConfirmationField"})
        QTest::keyClicks(named<QLineEdit>(QString::fromLatin1(name)), u"a long enough password"_qs);
    named<QPushButton>(u"vaultFormSubmitButton"_qs)->click();
    settle();
    settleView();
    EXPECT_EQ(named<QLabel>(u"vaultErrorMessage"_qs)->text(), u"Choose a new filename to keep the existing vault safe."_qs);
    // The bytes are compared, since a file that was replaced or cut short would still exist. The
    // controller must also not be left with an unlocked vault that has no file.
    EXPECT_EQ(readTestFile(vaultPath()), before);
    EXPECT_FALSE(controller->isUnlocked());
}

TEST_F(VaultWindowTest, CancelLeavesTheFormWithEmptyFieldsAndTheVaultAsItWas)
{
    openUnlocked({note(u"One"_qs, u"kept"_qs)});
    controller->setChangingPassword(true);
    settleView();
    QTest::keyClicks(named<QLineEdit>(u"vaultNewPasswordField"_qs), u"half typed"_qs);
    named<QPushButton>(u"vaultFormCancelButton"_qs)->click();
    settleView();
    EXPECT_EQ(view().shownScreen(), VaultView::Screen::notes);
    EXPECT_TRUE(controller->isUnlocked());
    // The controller's credential and the field's text are checked apart, because emptying one
    // does not show that the other was emptied.
    EXPECT_TRUE(controller->credential().isEmpty());
    EXPECT_TRUE(named<QLineEdit>(u"vaultNewPasswordField"_qs)->text().isEmpty());
}

// The keyboard is where a person types next.
TEST_F(VaultWindowTest, TheKeyboardGoesToTheFieldOrTheNoteTypedInNext)
{
    openLocked({note(u"One"_qs, u"text"_qs)});
    EXPECT_EQ(window().focusWidget(), named(u"vaultUnlockField"_qs));
    typeUnlock(vaultPassword);
    ASSERT_TRUE(notes().editor());
    EXPECT_EQ(window().focusWidget(), notes().editor());
    // Focus is moved away first; otherwise the editor would already have it and the check after
    // the click would prove nothing. Calling click() on a button does not move focus by itself.
    notes().list()->setFocus();
    named<QPushButton>(u"vaultNewDocumentButton"_qs)->click();
    settleView();
    ASSERT_EQ(controller->notes().size(), 2);
    // The new document goes to the front of the controller's list, so the first note is the one
    // the editor must now show.
    EXPECT_EQ(notes().editor()->noteId(), controller->notes().constFirst().id);
    EXPECT_EQ(window().focusWidget(), notes().editor());
    controller->beginCreate();
    settleView();
    EXPECT_EQ(window().focusWidget(), named(u"vaultNewPasswordField"_qs));
}

TEST_F(VaultWindowTest, ALockEmptiesTheFieldsAndLeavesTheUnlockScreen)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    controller->recovery();
    settleView();
    // Makes sure that the recovery key's screen was really up before the lock, so the empty label
    // below means something was cleared.
    ASSERT_EQ(view().shownScreen(), VaultView::Screen::recovery);
    controller->lock();
    settleView();
    EXPECT_EQ(view().shownScreen(), VaultView::Screen::unlock);
    // The recovery label is no longer on show here, yet its text is read: hiding it would not be
    // enough, the key itself has to be gone. The editor is not kept either, so no note's text
    // stays in a widget.
    EXPECT_TRUE(named<QLineEdit>(u"vaultUnlockField"_qs)->text().isEmpty());
    EXPECT_TRUE(named<QLabel>(u"vaultRecoveryKey"_qs)->text().isEmpty());
    EXPECT_FALSE(notes().editor());
}

TEST_F(VaultWindowTest, TheSegmentChangesOnlyThePlaceholder)
{
    openLocked({note(u"One"_qs, u"text"_qs)});
    auto *field = named<QLineEdit>(u"vaultUnlockField"_qs);
    // Typed before the segment is changed, so that the test can see the text survive in the field
    // and in the controller's credential while the placeholder and useRecovery() change.
    QTest::keyClicks(field, u"typed so far"_qs);
    named<QPushButton>(u"vaultRecoverySegment"_qs)->click();
    settleView();
    EXPECT_EQ(field->placeholderText(), u"Recovery key"_qs);
    EXPECT_EQ(field->text(), u"typed so far"_qs);
    EXPECT_TRUE(controller->useRecovery());
    EXPECT_EQ(controller->credential(), u"typed so far"_qs);
}

TEST_F(VaultWindowTest, TheBannersCloseClearsTheMessageButNotTheUnsavedState)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    {
        // The braces end FullDisk before the view is settled. What the banner and the label then
        // show is the remembered failure, and closing the banner may drop the message but not the
        // fact that the note is unsaved.
        const FullDisk full;
        controller->addNote();
        static_cast<void>(controller->flush());
    }
    settleView();
    ASSERT_TRUE(shown(u"vaultRetrySaveButton"_qs));
    named<QAbstractButton>(u"vaultErrorCloseButton"_qs)->click();
    settleView();
    EXPECT_FALSE(shown(u"vaultErrorBanner"_qs));
    EXPECT_EQ(named<QLabel>(u"vaultSaveState"_qs)->text(), u"Not saved to disk"_qs);
}

TEST_F(VaultWindowTest, AnIdleDelayOfAnotherValueMarksNoChoice)
{
    // Stored before the window is made, so the picker meets the value as it is first filled. No
    // choice stands for 7 minutes, and index -1 is how a combo box shows that none is current.
    UserDefaults::standard().setInteger(7, u"vaultIdleMinutes"_qs);
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    EXPECT_EQ(notes().idlePicker()->currentIndex(), -1);
    notes().idlePicker()->setCurrentIndex(2);
    // QComboBox sends activated only when a person chooses, not for setCurrentIndex(), so the test
    // sends it itself. Index 2 is the choice of 15 minutes, which must reach both the controller
    // and the stored setting.
    emit notes().idlePicker()->activated(2);
    EXPECT_EQ(controller->idleMinutes(), 15);
    EXPECT_EQ(UserDefaults::standard().integerForKey(u"vaultIdleMinutes"_qs), 15);
}

TEST_F(VaultWindowTest, ANoteWithoutATitleIsListedAsUntitled)
{
    openUnlocked({note(QString(), u"text"_qs)});
    EXPECT_EQ(notes().list()->item(0)->text(), u"Untitled"_qs);
    // "Untitled" belongs to the list alone. Were it put into the field as text, typing would add
    // to it and the title would not come out as plain "Named".
    EXPECT_TRUE(notes().titleField()->text().isEmpty());
    EXPECT_EQ(notes().titleField()->placeholderText(), u"Document name"_qs);
    QTest::keyClicks(notes().titleField(), u"Named"_qs);
    settleView();
    EXPECT_EQ(controller->notes().constFirst().title, u"Named"_qs);
    EXPECT_EQ(controller->notes().constFirst().text, u"text"_qs);
    EXPECT_EQ(notes().list()->item(0)->text(), u"Named"_qs);
}

TEST_F(VaultWindowTest, WithNoNotesThePaneInvitesANewOne)
{
    openUnlocked({});
    EXPECT_TRUE(shown(u"vaultEmptyPane"_qs));
    EXPECT_FALSE(named<QAbstractButton>(u"vaultDeleteDocumentButton"_qs)->isEnabled());
    QMenu documents;
    // The menu is filled from the screen's items without being opened, so that titles and enabled
    // states can be read directly. The size is asserted first because at(1) needs two actions.
    VaultCommands::fill(documents, &window(), notes().documentsItems());
    ASSERT_EQ(documents.actions().size(), 2);
    EXPECT_EQ(documents.actions().at(1)->text(), u"&Export Unencrypted Copy…"_qs);
    EXPECT_FALSE(documents.actions().at(1)->isEnabled());
}

TEST_F(VaultWindowTest, TheSecurityMenuNamesWhatTheVaultHas)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    // Fills a new menu on each call, since the titles depend on the controller's state at that
    // moment. Separators become "-" so that their place in the order is checked too.
    const auto titles = [this] {
        QMenu security;
        VaultCommands::fill(security, &window(), notes().securityItems());
        QStringList texts;
        for (const QAction *action : security.actions())
            texts << (action->isSeparator() ? u"-"_qs : action->text());
        return texts;
    };
    EXPECT_EQ(titles(), (QStringList {u"Enable System &Authentication…"_qs, u"Change Vault &Password…"_qs,
                                      u"&Create Recovery Key…"_qs, u"-"_qs, u"&Delete This Vault…"_qs}));
    controller->recovery();
    // The key now exists; clearing its display takes it off the screen without removing it. The
    // third item must therefore offer to replace the key and no longer to create one.
    controller->setRecoveryDisplay(std::nullopt);
    EXPECT_EQ(titles().at(2), u"&Replace Recovery Key…"_qs);
}

} // namespace
