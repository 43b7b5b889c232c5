// The model sheet over a window's conversation: its entries, where it starts, and what Cancel,
// OK, Escape and Return hand over.

#include "AgentPanelFixture.h"

#include "Views/Agent/AgentModelSheet.h"
#include "Views/SheetHost.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace AgentModelSheetTests {

class AgentModelSheetTest : public ConversationFixture {
protected:
    // Shows and activates the host window before presenting over it. The tests check the returned
    // pointer before using it, and call this again for a fresh sheet once one has closed.
    AgentModelSheet *present()
    {
        host.resize(600, 400);
        host.show();
        QApplication::setActiveWindow(&host);
        return AgentModelSheet::present(*conversation);
    }
    bool awaitClosed()
    {
        // Keeps the event loop running until no panel is open and returns false at the deadline.
        // The tests wait for this before they read the conversation's choice.
        return QTest::qWaitFor([] { return SheetHost::openPanels().isEmpty(); }, EventWaits::deadlineMs);
    }
    static QStringList entries(const QComboBox &box)
    {
        QStringList texts;
        // A combo box marks its separators through the accessible description role, so they are
        // found there and listed as a dash.
        for (int index = 0; index < box.count(); ++index)
            texts << (box.itemData(index, Qt::AccessibleDescriptionRole).toString() == u"separator" ? u"—"_qs : box.itemText(index));
        return texts;
    }
    QWidget host;
};

TEST_F(AgentModelSheetTest, ThePickersOfferTheCatalogueAfterLeaveAsConfigured)
{
    // Both an empty name and a missing one fall back to the id, so the entries read x and y.
    AgentModelSheet sheet(*conversation, [] {}, {{u"opus"_qs, u"Opus"_qs}, {u"x"_qs, QString()}, {u"y"_qs, std::nullopt}},
                          {{u"high"_qs, u"High"_qs}});
    EXPECT_EQ(entries(*sheet.modelPicker()), (QStringList{u"Leave as configured"_qs, u"—"_qs, u"Opus"_qs, u"x"_qs, u"y"_qs}));
    EXPECT_EQ(entries(*sheet.effortPicker()), (QStringList{u"Leave as configured"_qs, u"—"_qs, u"High"_qs}));
    EXPECT_EQ(sheet.modelPicker()->currentIndex(), 0);
    EXPECT_EQ(sheet.choice(), AgentModelChoice());
}

TEST_F(AgentModelSheetTest, ACurrentModelTheListLacksStaysAndOkHandsItBack)
{
    conversation->apply(AgentModelChoice{u"claude-opus-5"_qs, std::nullopt});
    AgentModelSheet *sheet = present();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(SheetHost::openPanels().size(), 1);
    EXPECT_EQ(SheetHost::openPanels().first()->size(), AgentModelSheet::size);
    // A model outside the list selects no entry, and index -1 must not be taken for index 0, which
    // means leaving the model as configured. OK therefore returns the model unchanged along with
    // the new effort.
    EXPECT_EQ(sheet->modelPicker()->currentIndex(), -1);
    sheet->effortPicker()->setCurrentIndex(sheet->effortPicker()->findData(u"high"_qs));
    QTest::keyClick(SheetHost::openPanels().first(), Qt::Key_Return);
    ASSERT_TRUE(awaitClosed());
    EXPECT_EQ(conversation->modelChoice(), (AgentModelChoice{u"claude-opus-5"_qs, u"high"_qs}));
}

TEST_F(AgentModelSheetTest, LeaveAsConfiguredAndHighHandsOverOnlyTheEffortAndEscapeChangesNothing)
{
    conversation->apply(AgentModelChoice{u"opus"_qs, std::nullopt});
    AgentModelSheet *sheet = present();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modelPicker()->currentText(), u"Opus"_qs);
    // The picker is changed first so that Escape has something to discard; the stored model must
    // survive.
    sheet->modelPicker()->setCurrentIndex(0);
    QApplication::setActiveWindow(SheetHost::openPanels().first());
    QTest::keyClick(SheetHost::openPanels().first(), Qt::Key_Escape);
    ASSERT_TRUE(awaitClosed());
    EXPECT_EQ(conversation->modelChoice(), (AgentModelChoice{u"opus"_qs, std::nullopt}));

    sheet = present();
    ASSERT_TRUE(sheet);
    sheet->modelPicker()->setCurrentIndex(0);
    const int high = sheet->effortPicker()->findData(u"high"_qs);
    sheet->effortPicker()->setCurrentIndex(high);
    sheet->okButton()->click();
    ASSERT_TRUE(awaitClosed());
    // The result replaces the whole choice: index 0 hands over no model, so the one applied at the
    // start is cleared while the effort is set.
    EXPECT_EQ(conversation->modelChoice(), (AgentModelChoice{std::nullopt, u"high"_qs}));
}

} // namespace AgentModelSheetTests
