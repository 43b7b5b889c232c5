/*
 * Checks the texts and the action that UpdateAction::of() gives for each kind of update state, and
 * the wording of two update errors. States are built directly from a small release manifest, with
 * no checker or network, and the whole action is compared, so a change to one label or flag fails
 * its case.
 */
#include "Core/Updates/UpdateAction.h"

#include "UpdatePrinting.h"

#include <gtest/gtest.h>

namespace {

ReleaseManifest release()
{
    // The version and size are the fields these texts need; 10485760 bytes show as 10.0 MB.
    ReleaseManifest manifest;
    manifest.version = u"2.2"_qs;
    manifest.sizeBytes = 10'485'760;
    return manifest;
}

} // namespace

TEST(UpdateActionTest, eachStateShowsItsOwnControl)
{
    struct Case {
        UpdateState state;
        UpdateAction action;
    };
    // A megabyte is 1024 * 1024 bytes here, so 1572864 bytes show as 1.5. The second text is for a
    // menu, where & marks the shortcut letter; a literal & in the failure message is therefore
    // doubled there and left single in the title.
    const QList<Case> cases = {
        {UpdateState::availableState(release()),
         {u"Update to Halvenor 2.2"_qs, u"&Update to Halvenor 2.2"_qs, u"arrow.down.circle"_qs, u"Update"_qs, true,
          UpdateAction::fetch}},
        {UpdateState::downloadingState(1'572'864, release()),
         {u"Downloading 2.2 — 1.5 of 10.0 MB"_qs, u"&Stop Downloading 2.2 — 1.5 of 10.0 MB"_qs, u"arrow.down.circle"_qs,
          u"1.5 of 10.0 MB"_qs, true, UpdateAction::stopDownload}},
        {UpdateState::checkingState(release()),
         {u"Checking the download of 2.2…"_qs, u"&Checking the download of 2.2…"_qs, u"arrow.down.circle"_qs,
          u"Checking…"_qs, false, UpdateAction::none}},
        {UpdateState::readyState(u"/d/Halvenor-2.2-linux-x86_64.tar.xz"_qs, release()),
         {u"Install Halvenor 2.2 and restart"_qs, u"&Install Halvenor 2.2 and restart"_qs, u"shippingbox"_qs,
          u"Restart"_qs, true, UpdateAction::install}},
        {UpdateState {UpdateState::installing, release(), 0, 0, {}, {}},
         {u"Installing 2.2…"_qs, u"&Installing 2.2…"_qs, u"shippingbox"_qs, u"Installing…"_qs, false, UpdateAction::none}},
        {UpdateState::failedState(u"the download is not signed & sealed"_qs),
         {u"Update failed — the download is not signed & sealed. Try again?"_qs,
          u"&Update failed — the download is not signed && sealed. Try again?"_qs, u"exclamationmark.triangle"_qs,
          u"Try Again"_qs, true, UpdateAction::retry}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(UpdateAction::of(test.state), test.action) << test.action.title.toStdString();
    // A default state has nothing to offer, so there is no action at all.
    EXPECT_EQ(UpdateAction::of(UpdateState()), std::nullopt);
}

TEST(UpdateActionTest, theStoreEditionSaysWhoKeepsItUpToDate)
{
    EXPECT_EQ(UpdateError::unavailable().description(), u"Your package manager keeps this edition up to date."_qs);
    // A refusal's text is passed through as it is.
    EXPECT_EQ(UpdateError::refusal(u"the download is incomplete"_qs).description(), u"the download is incomplete"_qs);
}
