// Each tab of the Preferences window and the default-editor sheet, in the light and the dark
// appearance, saved in the build folder's screenshots/ for a person to look at.

#include "Views/Preferences/PreferencesView.h"
#include "support/EventWaits.h"

#include "Core/DefaultEditor/DefaultEditor.h"
#include "Core/DefaultEditor/DefaultEditorChooser.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/FreshSettingsTest.h"
#include "Views/DefaultEditorSheet.h"
#include "Core/DefaultEditor/FakeDefaultApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

namespace {

class PreferencesScreenshotTest : public FreshSettingsTest {
protected:
    // The appearance lives in the shared settings and would carry over into later tests, so it is
    // put back before the base class takes down its part.
    void TearDown() override
    {
        AppSettings::shared().setAppearance(AppearanceMode::light);
        FreshSettingsTest::TearDown();
    }

    // Gives the picture back so that a test can check its pixels. The checks are EXPECT ones
    // because ASSERT cannot be used in a function that returns a value.
    static QImage save(QWidget &widget, const QString &name)
    {
        // Layout and repainting may still be waiting in the event queue after a change of tab or
        // appearance, and without this the picture could show the former state.
        EXPECT_TRUE(EventWaits::drainPostedEvents(5));
        const QImage image = widget.grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        // QImage::save() does not make missing folders, while mkpath() does and also succeeds when
        // the folder is already there.
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png")));
        return image;
    }

    // Everything but dark is named "light", the system mode included.
    static QString modeName(AppearanceMode mode)
    {
        return mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    }
};

TEST_F(PreferencesScreenshotTest, EveryTabInEachAppearance)
{
    // Set before the window is built, so that the pictures include the note.
    AppSettings::shared().setTerminalRendererNote(QStringLiteral("Drawing on the GPU did not start: no OpenGL context."));
    PreferencesView view(AppSettings::shared());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Must follow the order of the tabs and have a name for each, because the tab's index is used
    // to look it up.
    const QStringList names = {"appearance", "experience", "editing", "files", "terminal", "claude"};
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        for (int tab = 0; tab < view.tabs()->count(); ++tab) {
            view.tabs()->setCurrentIndex(tab);
            const QImage image = save(view, QStringLiteral("preferences-%1-%2").arg(names.at(tab), modeName(mode)));
            // The window follows the appearance: its margin is light or dark with it.
            EXPECT_EQ(QColor(image.pixel(4, 4)).lightnessF() < 0.5, mode == AppearanceMode::dark);
            // Nothing is wider than the tab: the form scrolls only up and down.
            auto *form = qobject_cast<QScrollArea *>(view.tabs()->currentWidget());
            ASSERT_TRUE(form);
            EXPECT_LE(form->widget()->minimumSizeHint().width(), form->viewport()->width()) << names.at(tab).toStdString();
        }
    }
}

TEST_F(PreferencesScreenshotTest, TheDefaultEditorSheetInEachAppearance)
{
    QFile entry(QStringLiteral(HALVENOR_SOURCE_DIR "/resources/com.halvenor.editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    auto system = std::make_shared<FakeDefaultApplications>();
    const QString us = DefaultEditor::desktopFileName;
    // These types already open in the editor. They are set before the chooser exists, because it
    // is waited for as soon as it is built.
    system->defaults = {{"text/markdown", us}, {"text/x-tex", us}, {"text/x-python", us}};
    auto chooser = std::make_unique<DefaultEditorChooser>(QString::fromUtf8(entry.readAll()), us, system);
    DefaultEditorChooser &model = *chooser;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLooking(); }, 60000));
    model.setSelected(QStringLiteral("data"), true);
    model.setSelected(QStringLiteral("web"), true);
    DefaultEditorSheet sheet(std::move(chooser), [] {});
    sheet.setFixedSize(DefaultEditorSheet::size);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The expected title is worked out from the model's own count, so it stays right when the
    // desktop entry gains or loses types.
    EXPECT_EQ(sheet.applyButton()->text(),
              DefaultEditorChooser::applyTitle(model.pendingTypes().size()));
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        save(sheet, QStringLiteral("default-editor-sheet-%1").arg(modeName(mode)));
    }
}

} // namespace
