/*
 * Checks how a pane's preview mode is chosen, switched, remembered and rendered, with two fake
 * preview sources in place of loaded plug-ins. A document's extension or language leads to a
 * provider, and the provider's key, such as "org.md/render", is what the mode is stored under in
 * the user defaults. New panes read that stored mode when they first show a document, so a test
 * has to set the defaults before opening one. Rendering goes through the workspace, which answers
 * with its own text when the plug-in is gone or the document is too large.
 */
#include "WorkspaceFixture.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreviewSource.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A loaded plug-in's previews, rendering a document as one paragraph naming the preview.
class FakePreviews : public PluginPreviewSource {
public:
    explicit FakePreviews(QList<PluginPreviewProvider> providers) : m_providers(std::move(providers)) {}
    QList<PluginPreviewProvider> previews() const override { return m_providers; }
    QList<PreviewNode> renderPreview(const QString &previewID, const QString &text) override
    {
        // The result holds the preview's id and the text it was given, "render:# Title" for
        // instance, so a test can see which preview was asked and with what.
        return {PreviewNode::paragraph({PreviewSpan::plain(previewID + u':' + text)}, 0)};
    }

private:
    QList<PluginPreviewProvider> m_providers;
};

PluginPreviewProvider provider(const char *plugin, const char *preview, QSet<QString> extensions,
                               QSet<QString> languages = {})
{
    // The plug-in's id and the preview's id are each used twice, as id and as name. The two ids
    // joined by a slash make the key that the tests compare and store.
    return PluginPreviewProvider{QString::fromLatin1(plugin), QString::fromLatin1(plugin), QString::fromLatin1(preview),
                                 QString::fromLatin1(preview), std::move(extensions), std::move(languages)};
}

class WorkspacePreviewModeTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // The order decides: both sources claim "md", and the first one listed wins. The csv
        // preview is found in the second.
        workspace->plugins().setPreviewSources({&markdown, &other});
    }

    // An untitled document named `name`, shown in the active pane.
    EditorDocument &open(const QString &name, const QString &languageID = QStringLiteral("normal"))
    {
        // Name and language are set before select(), because the pane picks its mode when it first
        // shows the document, and the provider it finds depends on both.
        EditorDocument &document = addDocument(name);
        LanguageDefinition language = LanguageDefinition::plainText();
        language.id = languageID;
        document.setLanguage(language);
        workspace->select(document);
        return document;
    }

    QVariant stored() const { return UserDefaults::standard().object(QStringLiteral("previewModesOpeningByDefault")); }
    QVariant older() const { return UserDefaults::standard().object(QStringLiteral("previewsOpeningByDefault")); }

    FakePreviews markdown{{provider("org.md", "render", {"md", "markdown"}, {"markdown"})}};
    FakePreviews other{{provider("org.other", "md", {"md"}), provider("org.other", "csv", {"csv"}, {"csv"})}};
};

TEST_F(WorkspacePreviewModeTest, ADocumentsProviderIsFoundByExtensionElseByLanguage)
{
    // The language is asked only when the name has no extension: "README" is found by it, while
    // "data.xyz" has an extension nobody claims and gets nothing although its language would
    // match. Neither comparison minds case.
    const struct {
        const char *name;
        const char *language;
        const char *key; // empty: none
    } rows[] = {
        {"notes.MD", "normal", "org.md/render"}, // the first plug-in wins over the second
        {"README", "Markdown", "org.md/render"},
        {"data.xyz", "markdown", ""},
        {"table.csv", "normal", "org.other/csv"},
        {".csv", "csv", "org.other/csv"}, // a hidden file's name has no extension
        {"", "csv", "org.other/csv"},
    };
    for (const auto &row : rows) {
        const auto found = workspace->plugins().preview(QString::fromLatin1(row.name), QString::fromLatin1(row.language));
        EXPECT_EQ(found ? found->key() : QString(), QString::fromLatin1(row.key)) << row.name;
    }
}

TEST_F(WorkspacePreviewModeTest, SwitchingRemembersTheModeAndReturnsToTheSourceOffset)
{
    EditorDocument &notes = open(QStringLiteral("notes.md"));
    FakeSession &pane = session(notes, 0);
    // Where the text stands when the pane leaves it. The offset is kept as the anchor, and
    // scrolling to it waits until the source is shown again.
    pane.topOffset = 420;
    workspace->setPreviewMode(PreviewMode::preview);
    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::preview);
    EXPECT_EQ(pane.anchorOffset(), 420);
    EXPECT_FALSE(pane.wantsScrollToAnchor());
    EXPECT_EQ(stored(), (QVariantMap{{QStringLiteral("org.md/render"), QStringLiteral("preview")}}));

    pane.topOffset = 0; // the text is not on screen: its offset means nothing
    workspace->setPreviewMode(PreviewMode::source);
    EXPECT_EQ(pane.anchorOffset(), 420);
    EXPECT_TRUE(pane.wantsScrollToAnchor());
    // Source is what a pane opens in without an entry, so going back removes the entry. The empty
    // map itself stays stored.
    EXPECT_EQ(stored(), QVariant(QVariantMap()));
    // The focus is given from the event loop and not within setPreviewMode(), so it can be counted
    // only after the pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.focused, 1);

    // The mode the pane already has changes nothing, not even the remembered modes.
    UserDefaults::standard().set(QStringList{QStringLiteral("x/y")}, QStringLiteral("previewsOpeningByDefault"));
    // The older key planted above serves as a probe: a real change of mode would remove it, so
    // finding it still there shows that nothing was written.
    workspace->setPreviewMode(PreviewMode::source);
    EXPECT_TRUE(older().isValid());

    // Nor does a document without a provider.
    open(QStringLiteral("plain.txt"));
    workspace->setPreviewMode(PreviewMode::preview);
    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::source);
    EXPECT_TRUE(older().isValid());
}

TEST_F(WorkspacePreviewModeTest, StoredModesAreReadStrictlyAndTheOlderKeyUntilTheFirstChange)
{
    // The older list counts only when there is no usable map. An unknown mode name means source
    // for that preview, with no look at the older list, while a value that is not a string spoils
    // the whole map, its good entries included, and the older list is read instead.
    const struct {
        const char *name;
        QVariant modes;
        QVariant olderModes;
        PreviewMode opensIn;
    } rows[] = {
        {"the older key alone", {}, QStringList{QStringLiteral("org.md/render")}, PreviewMode::preview},
        {"a side-by-side entry", QVariantMap{{QStringLiteral("org.md/render"), QStringLiteral("sideBySide")}}, {},
         PreviewMode::sideBySide},
        {"an unknown mode name", QVariantMap{{QStringLiteral("org.md/render"), QStringLiteral("split")}},
         QStringList{QStringLiteral("org.md/render")}, PreviewMode::source},
        {"a number among the values", QVariantMap{{QStringLiteral("org.md/render"), QStringLiteral("sideBySide")},
                                                 {QStringLiteral("x/y"), 3}},
         QStringList{QStringLiteral("org.md/render")}, PreviewMode::preview},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Both keys are written in each round, an empty value standing for none, so no row sees
        // what the one before it stored.
        UserDefaults::standard().set(row.modes, QStringLiteral("previewModesOpeningByDefault"));
        UserDefaults::standard().set(row.olderModes, QStringLiteral("previewsOpeningByDefault"));
        // A new document each time, since a pane already showing one keeps its mode and would not
        // read the defaults again.
        open(QStringLiteral("notes.md"));
        EXPECT_EQ(workspace->activePreviewMode(), row.opensIn);
    }

    // The first change writes the new key and removes the older one.
    workspace->setPreviewMode(PreviewMode::sideBySide);
    // The last row left the pane in preview, so this was a real change. The number stored under
    // "x/y" is gone too, as the unusable map was not carried over.
    EXPECT_EQ(stored(), (QVariantMap{{QStringLiteral("org.md/render"), QStringLiteral("sideBySide")}}));
    EXPECT_FALSE(older().isValid());
}

TEST_F(WorkspacePreviewModeTest, ModesBelongToPanesAndNewPanesStartInTheRememberedOne)
{
    EditorDocument &notes = open(QStringLiteral("notes.md"));
    // Asking for the session makes the first pane settle on its mode now, while nothing is
    // remembered. Made later, it would start in preview and the comparison below would fail.
    session(notes, 0); // the first pane is showing it already
    workspace->splitEditor();
    ASSERT_EQ(workspace->activeGroupIndex(), 1);
    workspace->setPreviewMode(PreviewMode::preview);
    EXPECT_EQ(session(notes, 1).previewMode(), PreviewMode::preview);
    EXPECT_EQ(session(notes, 0).previewMode(), PreviewMode::source);
    // The third pane has had no mode set on it, so its preview can only come from the remembered
    // one.
    workspace->splitEditor();
    EXPECT_EQ(session(notes, 2).previewMode(), PreviewMode::preview);
}

TEST_F(WorkspacePreviewModeTest, RenderingWithoutItsPluginSaysSo)
{
    EditorDocument &notes = open(QStringLiteral("notes.md"));
    notes.textStorage().setString(QStringLiteral("# Title"));
    // Copied out of the result, so it can still be used after the source it came from has been
    // taken away below.
    const PluginPreviewProvider used = *workspace->activePreviewProvider();
    EXPECT_EQ(workspace->renderPreview(notes, used),
              QList<PreviewNode>{PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("render:# Title"))}, 0)});
    workspace->plugins().setPreviewSources({&other});
    EXPECT_EQ(workspace->renderPreview(notes, used),
              QList<PreviewNode>{PreviewNode::paragraph(
                  {PreviewSpan::plain(QStringLiteral("This preview's plugin is not loaded."))}, -1)});
}

} // namespace

// A text is measured in UTF-8, as its file holds it: 10 MB of it is not handed to the plug-in.
TEST_F(WorkspacePreviewModeTest, ADocumentOfTenMegabytesOrMoreIsNotRendered)
{
    EditorDocument &log = open(QStringLiteral("server.md"));
    const PluginPreviewProvider used = *workspace->activePreviewProvider();
    // Sizes are in bytes of UTF-8. In the third row é takes two and € three: 4 MiB of é make 8
    // MiB, and 2 MiB and 7 of € make 6 MiB and 21 bytes, together just over 14. That is only about
    // 6 million characters, so counting characters would let it through. The first row is one byte
    // short of the limit, though it takes nearly 20 MiB in memory.
    const struct {
        QString text;
        QString shown; // empty: rendered
    } rows[] = {
        {QString(10 * 1024 * 1024 - 1, u'x'), {}},
        {QString(10 * 1024 * 1024, u'x'), u"This file is too large to preview (10 MB)."_qs},
        {QString(4 * 1024 * 1024, u'é') + QString(2 * 1024 * 1024 + 7, u'€'), u"This file is too large to preview (14 MB)."_qs},
        {QString(3 * 1024 * 1024, u'é'), {}},
    };
    for (const auto &row : rows) {
        log.textStorage().setString(row.text);
        const QList<PreviewNode> blocks = workspace->renderPreview(log, used);
        ASSERT_EQ(blocks.size(), 1);
        const QString shown = blocks.first().spans.first().text;
        // A rendered text begins with the fake's preview id. Only the first 40 characters go into
        // a failure message, as the whole would be megabytes long.
        if (row.shown.isEmpty())
            EXPECT_TRUE(shown.startsWith(u"render:"_qs)) << shown.left(40).toStdString();
        else
            EXPECT_EQ(shown.toStdString(), row.shown.toStdString());
    }
}
