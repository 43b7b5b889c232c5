// Renders the editor area with several panes and tabs in a light and a dark theme, checks what
// a person would look at first, and saves the pictures in the build folder's screenshots/.

#include "Views/EditorAreaFixture.h"

#include "Core/Appearance/AppearanceMode.h"
#include "Core/Find/FindState.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Views/Tabs/TabItemView.h"
#include "Views/Tabs/TabStripView.h"

#include <QDir>
#include <QImage>

namespace {

// Sample text for the documents, never compiled here. The raw string ends at the first closing
// bracket followed by a double quote, so the sample must not contain that pair.
const char *const header = R"(#pragma once

#include <QString>

// A named colour of the editor.
struct Swatch {
    QString name;
    int red = 0, green = 0, blue = 0;

    bool isDark() const { return red + green + blue < 384; }
};
)";

const char *const source = R"(#include "Swatch.h"

#include <algorithm>
#include <vector>

// The darkest swatch first; equal ones keep their order.
std::vector<Swatch> sorted(std::vector<Swatch> swatches)
{
    std::stable_sort(swatches.begin(), swatches.end(), [](const Swatch &a, const Swatch &b) {
        return a.red + a.green + a.blue < b.red + b.green + b.blue;
    });
    return swatches;
}
)";

const char *const notes = R"(Swatches
========

- keep the palette small
- check every colour against both themes
)";

// Each test arranges the panes, calls save() for a picture of the settled area, then hands that
// picture to checkTabs() with the theme it was drawn in.
class EditorAreaScreenshotTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        // Comes before a test opens its first document through file().
        SyntaxHighlighter::installAsDocumentHighlighting();
    }

    void TearDown() override
    {
        EditorAreaFixture::TearDown();
        // The factory is shared by the whole process, so it is cleared for later tests, and only
        // after the base class has destroyed the area and the workspace.
        DocumentHighlighting::setFactory({});
    }

    // Saves the area's picture as screenshots/`name`.png and returns it.
    QImage save(const QString &name)
    {
        // Pending layout and the panes' deferred steps must run first, or the picture would show a
        // half-arranged area.
        settle();
        const QImage image = area->grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        // mkpath() also succeeds when the folder exists. A failed save fails the test but still
        // returns the image, so the colour checks run.
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png")));
        return image;
    }

    // The image must show the area at its present size and theme: widget positions are used
    // directly as pixel coordinates.
    void checkTabs(const QImage &image, const Theme &theme)
    {
        for (EditorPaneView *shown : area->panes()) {
            TabStripView *strip = shown->tabStrip();
            EXPECT_EQ(strip->height(), TabStripView::stripHeight);
            for (TabItemView *tab : strip->tabs()) {
                if (!tab->isSelected())
                    continue;
                // The selected tab merges with the text below it.
                const QPoint inside = tab->mapTo(area.get(), QPoint(3, tab->height() - 3));
                // The point lies near the tab's lower left corner: for a tab 30 high it is (3,
                // 27). rgb() ignores alpha, so only the colour itself counts.
                EXPECT_EQ(image.pixelColor(inside).rgb(), theme.background.rgb()) << tab->titleText().toStdString();
            }
        }
    }
};

TEST_F(EditorAreaScreenshotTest, TwoPanesWithThreeTabs)
{
    AppSettings::shared().setAppearance(AppearanceMode::light);
    EditorDocument &swatch = file(QStringLiteral("Swatch.h"), QString::fromUtf8(header));
    EditorDocument &sorting = file(QStringLiteral("sorting.cpp"), QString::fromUtf8(source));
    EditorDocument &readme = file(QStringLiteral("README.md"), QString::fromUtf8(notes));
    // file() puts a document in no pane; selecting it gives it a tab in the active one.
    for (EditorDocument *document : {&swatch, &sorting, &readme})
        workspace->select(*document);
    workspace->select(sorting);
    workspace->splitEditor();
    // The split made the new pane active, so this changes the selection there and the first pane
    // stays on sorting.cpp.
    workspace->select(swatch);
    readme.textStorage().setString(QString::fromUtf8(notes) + QStringLiteral("- one more\n"));
    // The text was replaced without saving, so the changed state is worked out again before the
    // picture.
    readme.refreshDirtyState();
    // The find box over the active pane.
    workspace->find().setVisible(true);
    area->resize(1100, 560);
    const QImage image = save(QStringLiteral("editor-area-two-panes"));
    checkTabs(image, AppSettings::shared().currentTheme());
}

TEST_F(EditorAreaScreenshotTest, FourPanesInEachTheme)
{
    QList<EditorDocument *> opened{&file(QStringLiteral("Swatch.h"), QString::fromUtf8(header)),
                                   &file(QStringLiteral("sorting.cpp"), QString::fromUtf8(source)),
                                   &file(QStringLiteral("README.md"), QString::fromUtf8(notes)),
                                   &file(QStringLiteral("palette.txt"), QStringLiteral("ink\npaper\n"))};
    workspace->setLayout(SplitLayout::grid);
    // Pane n starts at document n and wraps round, with 2, 3, 4 and 2 tabs. Pane 2 gets documents
    // 2, 3, 0 and 1; pane 3 gets 3 and 0.
    for (qsizetype paneIndex = 0; paneIndex < 4; ++paneIndex)
        for (qsizetype tab = 0; tab <= paneIndex % 3 + 1; ++tab)
            workspace->insert(opened.at((paneIndex + tab) % opened.size())->id(), paneIndex, std::nullopt);
    workspace->activateGroup(1);
    // README.md has tabs in panes 1 and 2 only, so one edit concerns both.
    opened.at(2)->textStorage().setString(QStringLiteral("changed\n"));
    opened.at(2)->refreshDirtyState();
    area->resize(1280, 760);

    // The same widgets are kept for both modes, so the second round also checks that a shown area
    // follows a theme change.
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        const QImage image =
            save(mode == AppearanceMode::light ? QStringLiteral("editor-area-grid-light") : QStringLiteral("editor-area-grid-dark"));
        const Theme theme = AppSettings::shared().currentTheme();
        // Without this, a theme that failed to switch could still match its own picture in
        // checkTabs().
        EXPECT_EQ(theme.isDark, mode == AppearanceMode::dark);
        checkTabs(image, theme);
        EXPECT_TRUE(area->panes().at(1)->isMarkedActive());
    }
}

} // namespace
