/*
 * Takes the default-editor sheet through one whole change, from ticking a row to closing, and
 * checks its buttons and footer on the way. A chooser over a fake desktop is built first and has
 * to finish looking before it is handed to the sheet. The checks right after the click see the
 * change under way, and those after the second wait see its outcome.
 */
#include "Views/DefaultEditorSheet.h"

#include "Core/DefaultEditor/DefaultEditor.h"
#include "Core/DefaultEditor/DefaultEditorChooser.h"
#include "Core/DefaultEditor/FakeDefaultApplications.h"
#include "support/IsolatedTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

// A desktop that takes its time over each change, so that the sheet can be seen applying.
class SlowDefaultApplications : public FakeDefaultApplications {
public:
    bool makeDefault(const QString &desktopFile, const QString &mimeType) override
    {
        // Holds up each change, so the checks made right after the click still find the sheet at
        // work.
        QThread::msleep(200);
        return FakeDefaultApplications::makeDefault(desktopFile, mimeType);
    }
};

class DefaultEditorSheetTest : public IsolatedTest {};

TEST_F(DefaultEditorSheetTest, WhileApplyingOnlyStopCanBePressedAndTheOutcomeFollows)
{
    auto system = std::make_shared<SlowDefaultApplications>();
    const QString entry = QStringLiteral("[Desktop Entry]\nMimeType=text/plain;text/x-log;text/markdown;\n");
    auto chooser = std::make_unique<DefaultEditorChooser>(entry, DefaultEditor::desktopFileName, system);
    // The chooser moves into the sheet below, but the object itself stays where it is, so this
    // reference holds as long as the sheet lives.
    DefaultEditorChooser &model = *chooser;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLooking(); }, 60'000));
    bool dismissed = false;
    DefaultEditorSheet sheet(std::move(chooser), [&] { dismissed = true; });
    sheet.show();
    EXPECT_EQ(sheet.applyButton()->text(), QStringLiteral("Change"));
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    auto *text = sheet.findChild<QCheckBox *>(QStringLiteral("row.text"));
    ASSERT_TRUE(text);
    text->click();
    // The entry lists three types, but ticking this row leaves two to change.
    EXPECT_EQ(sheet.applyButton()->text(), QStringLiteral("Change 2 Types"));
    sheet.applyButton()->click();
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_TRUE(sheet.stopButton()->isVisible());

    auto *footer = sheet.findChild<QLabel *>(QStringLiteral("footerText"));
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->text().startsWith(QStringLiteral("Setting defaults… ")));
    // Waits for the change and for any look at the desktop to end, since the footer and the row
    // are read right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.progress() && !model.isLooking(); }, 60'000));
    EXPECT_EQ(footer->text(), QStringLiteral("2 types now open in Halvenor."));
    EXPECT_TRUE(text->isChecked());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_FALSE(sheet.stopButton()->isVisible());
    sheet.closeButton()->click();
    EXPECT_TRUE(dismissed);
}

} // namespace
