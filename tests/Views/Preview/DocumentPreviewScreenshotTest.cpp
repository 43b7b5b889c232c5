// A Markdown file beside its preview in a side-by-side pane, rendered by markdown-it as a
// Markdown plug-in does, in a light and a dark theme; saved in the build folder's screenshots/
// for a person to look at.

#include "Core/Plugins/PluginManager.h"
#include "Views/Preview/DocumentPreviewView.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewTextView.h"
#include "support/ScriptPreviewSource.h"

#include "../EditorAreaFixture.h"

#include <QDir>
#include <QtTest/QTest>

namespace {

// Makes eight blocks at the top level, numbered from 0: heading, paragraph, heading, list, quote,
// code, rule, paragraph. The numbered list is nested and adds none. The test relies on these
// positions, so a change here has to be matched there.
const char *const markdownSample = R"(# Halvenor notes

A *native* editor with **previews** beside the text, drawn from what a plug-in
returns: `render(text)` answers blocks, and the pane draws them.

## What it shows

- Headings, paragraphs and [links](https://example.org)
- Code blocks and quotes
  1. nested lists
  2. with numbers

> A quote keeps its own bar,
> and wraps as the pane narrows.

```cpp
int main() { return 0; }
```

---

Last paragraph, after a rule.
)";

class DocumentPreviewScreenshotTest : public EditorAreaFixture {};

TEST_F(DocumentPreviewScreenshotTest, MarkdownBesideItsSourceInLightAndDark)
{
    std::unique_ptr<ScriptPreviewSource> markdown = ScriptPreviewSource::markdown();
    ASSERT_TRUE(markdown->loadError().isEmpty()) << markdown->loadError().toStdString();
    // The source is passed as a plain pointer and still belongs to the test, so it has to outlive
    // its use by the workspace.
    workspace->plugins().setPreviewSources({markdown.get()});
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));

    EditorDocument &readme = file(QStringLiteral("README.md"), QString::fromUtf8(markdownSample));
    workspace->select(readme);
    settle();
    workspace->setPreviewMode(PreviewMode::sideBySide);
    area->resize(1200, 640);
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        settle();
        // Fetched again for each appearance, after the change has settled, so no pointer or node
        // is kept from the pass before.
        DocumentPreviewView *preview = pane(0)->preview();
        ASSERT_TRUE(preview && preview->documentView());
        const QList<PreviewNode> &nodes = preview->nodes();
        ASSERT_EQ(nodes.size(), 8);
        EXPECT_EQ(nodes[0].kind, PreviewNode::Kind::heading);
        // The raw string begins with the heading itself, without a line break before it, so its
        // source is 0.
        EXPECT_EQ(nodes[0].source, 0);
        EXPECT_EQ(nodes[3].kind, PreviewNode::Kind::list);
        EXPECT_EQ(nodes[4].kind, PreviewNode::Kind::quote);
        EXPECT_EQ(nodes[5].kind, PreviewNode::Kind::code);
        EXPECT_EQ(nodes[6].kind, PreviewNode::Kind::rule);
        // Waits for the text to arrive. It looks for the last block, so that the picture is not
        // taken while the end of the document is still missing.
        QTRY_VERIFY(preview->documentView()->textView()->toPlainText().contains(QStringLiteral("Last paragraph")));
        settle();
        const QImage image = area->grab().toImage();
        // The preview is grabbed by itself, so the pixel comes from its own corner. It must be
        // exactly the theme's background, which shows that the preview has followed the
        // appearance.
        EXPECT_EQ(preview->grab().toImage().pixelColor(2, 2), AppSettings::shared().currentTheme().background);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/document-preview-markdown-")
                               + (mode == AppearanceMode::dark ? u"dark" : u"light") + QStringLiteral(".png")));
    }
    // The panes go first and the workspace then forgets the source, both before the source itself
    // is destroyed at the end of the test.
    area.reset();
    workspace->plugins().setPreviewSources({});
}

} // namespace
