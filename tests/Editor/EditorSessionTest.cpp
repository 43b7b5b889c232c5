/*
 * Opens real files as documents, shows them in one or two panes, and checks what editing,
 * settings, spelling, bookmarks and plug-in calls do to text, marks and undo. SetUp installs the
 * session and highlighting factories, document() opens a file, shown() gives a pane's session a
 * size, and settle() waits for work that was put off. Panes of one document share its text and
 * undo history but keep their own selection, caret figures and bracket marks. Expectations placed
 * before settle() cover what happens at once, those after it the delayed passes.
 */
#include "Editor/EditorSession.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Plugins/PluginCaretSignal.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/GutterView.h"
#include "Platform/NotificationHub.h"
#include "Platform/SpellChecker.h"
#include "Text/TextLayout.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include "KeywordHighlighting.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace {

// A session is looked up by document and pane, so these two ids are enough to show one document
// twice, and different documents may use the same id.
const QUuid paneA = QUuid::createUuid();
const QUuid paneB = QUuid::createUuid();

// Owns the documents a test opens and sets up the process-wide state they depend on: the shared
// settings and the factories for sessions and highlighting.
class EditorSessionTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The settings are shared by the whole process; without the reset, word wrap turned on in
        // one test would still be on in the next.
        AppSettings::resetSharedForTesting();
        KeywordHighlighting::install();
        EditorSession::installAsDocumentSessions();
    }

    void TearDown() override
    {
        // The documents own their sessions, so clearing them first ends the sessions before the
        // factories are taken away and the base class cleans up. Left to the member's destructor,
        // they would outlive TearDown.
        documents.clear();
        DocumentSession::setFactory({});
        DocumentHighlighting::setFactory({});
        IsolatedTest::TearDown();
    }

    // Writes `text` to a file and opens it, so saving and reloading work on a real path. The
    // fixture owns the result. A second call with the same name rewrites that file, while the
    // document opened earlier stays open with the text it has.
    EditorDocument &document(const QString &text, const QString &fileName = QStringLiteral("notes.txt"))
    {
        const QString path = pathFor(fileName);
        QFile file(path);
        // EXPECT is used here because ASSERT needs a function returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        auto opened = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
        EXPECT_TRUE(opened.has_value());
        documents.push_back(std::move(*opened));
        return *documents.back();
    }

    // The document's session in `pane`, shown at the given size.
    static EditorSession &shown(EditorDocument &document, const QUuid &pane, QSize size = {500, 300})
    {
        // Asking for a pane that has no session yet gives it one, so the first call for a pane
        // also creates its views.
        EditorSession *session = EditorSession::in(document, pane);
        EXPECT_NE(session, nullptr);
        session->containerView()->resize(size);
        session->containerView()->show();
        // Delivers the events of the resize and the show, so that the views have their size before
        // the test goes on.
        QCoreApplication::processEvents();
        return *session;
    }

    // Lets the queued preference deliveries, the debounced repaints and spelling checks of
    // every pane, and the paints they ask for, run.
    void settle()
    {
        // Looks at the panes of every document opened so far, not just the latest one. The cast
        // passes over sessions that are not editor sessions.
        const auto pending = [this] {
            for (const std::unique_ptr<EditorDocument> &document : documents)
                for (const std::unique_ptr<DocumentSession> &session : document->sessions())
                    if (const auto *editor = dynamic_cast<const EditorSession *>(session.get()))
                        if (editor->isHighlightPending() || editor->isSpellCheckPending())
                            return true;
            return false;
        };
        // The order matters: a queued settings change may be what starts a delayed pass, so posted
        // events go first, or nothing might be pending yet and the wait would end too early. The
        // last drain runs the paints those passes asked for. A failed ASSERT ends this function,
        // not the test that called it.
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pending(); }, EventWaits::deadlineMs));
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }

    // Held by pointer, so the references document() hands out stay good when the vector grows.
    std::vector<std::unique_ptr<EditorDocument>> documents;
};

// --- One document in two panes ----------------------------------------------------------------

TEST_F(EditorSessionTest, TypingInOnePaneRepaintsTheOtherWhichKeepsItsSelectionAndWrapWidth)
{
    // With wrapping on, the layout takes its width from the pane, so panes of 300 and 600 must end
    // up with different container widths.
    AppSettings::shared().setWordWrap(true);
    EditorDocument &doc = document("int main() { return 0; }\nsecond line\n", "main.cpp");
    EditorSession &a = shown(doc, paneA, {300, 200});
    EditorSession &b = shown(doc, paneB, {600, 200});
    QSignalSpy changed(&NotificationHub::shared(), &NotificationHub::documentTextChanged);
    // The range {4, 4} is "main". The five characters typed at 0 in the other pane must move it to
    // {9, 4}.
    b.textView()->setSelectedRange({4, 4});
    a.textView()->setSelectedRange({0, 0});
    settle();

    a.textView()->insertText("long ");
    EXPECT_TRUE(a.isHighlightPending());
    EXPECT_TRUE(b.isHighlightPending()) << "every pane of the document repaints";
    EXPECT_EQ(b.textView()->selectedRange(), TextRange(9, 4)) << "the other pane's selection moves with its text";
    EXPECT_EQ(a.caretOffset(), 5) << "the pane typed in reads its caret again";
    EXPECT_EQ(b.caretOffset(), 9) << "the other pane's caret moved along with its text";
    EXPECT_TRUE(doc.isDirty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<QObject *>(), &doc);
    EXPECT_NE(a.layoutManager()->containerWidth(), b.layoutManager()->containerWidth());

    settle();
    EXPECT_FALSE(b.isHighlightPending());
    // "return" starts at 13 in the original text and at 18 after the five typed characters, which
    // is where the colour is read.
    const QColor keyword = AppSettings::shared().currentTheme().color(TokenKind::keyword);
    EXPECT_EQ(doc.textStorage().attribute(TextAttributeKey::foregroundColor, 18).value<QColor>(), keyword)
        << "\"return\", moved by the typing, is coloured again";

    b.textView()->undo(); // one history for both panes
    EXPECT_EQ(doc.textStorage().string().left(4), "int ");
    // Undoing the one edit brings back the text that is on disk, so the document counts as
    // unchanged again.
    EXPECT_FALSE(doc.isDirty());
}

// Keeps the regions a widget is asked to paint, and runs `atPaint` as each paint begins.
class PaintLog : public QObject {
public:
    explicit PaintLog(std::function<void()> atPaint = {}) : m_atPaint(std::move(atPaint)) {}

    // Runs before the widget handles the event, so the callback sees the state the paint is about
    // to draw. Returning false lets the event go on to the widget, which then paints as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.append(static_cast<QPaintEvent *>(event)->region());
            if (m_atPaint)
                m_atPaint();
        }
        return false;
    }

    QList<QRegion> regions;

private:
    std::function<void()> m_atPaint;
};

TEST_F(EditorSessionTest, ATypedKeywordIsColouredInTheEditsOwnRepaint)
{
    EditorDocument &doc = document("x = 1;\nretur y;\nz = 2;\n", "main.cpp");
    EditorSession &session = shown(doc, paneA);
    CodeTextView &view = *session.textView();
    view.setSelectedRange({12, 0}); // after "retur"
    settle();
    const QColor keyword = AppSettings::shared().currentTheme().color(TokenKind::keyword);
    QList<QColor> colourAtPaint;
    // The first line takes 7 characters, so offset 7 is the "r" of "retur". Its colour is read
    // from the storage as each paint begins; the first entry tells whether the keyword was
    // coloured in time for the first paint or by a later one.
    PaintLog text([&] {
        colourAtPaint.append(doc.textStorage().attribute(TextAttributeKey::foregroundColor, 7).value<QColor>());
    });
    view.viewport()->installEventFilter(&text);

    view.insertText("n");
    QCoreApplication::processEvents(); // the edit's own repaint, before any debounced pass
    ASSERT_FALSE(colourAtPaint.isEmpty());
    EXPECT_EQ(colourAtPaint.first(), keyword) << "\"return\" shows coloured at once";
    view.viewport()->removeEventFilter(&text);
}

TEST_F(EditorSessionTest, ATypedCharacterRepaintsItsRowAloneAndLeavesTheGutterAlone)
{
    DocumentHighlighting::setFactory({}); // colours would repaint on their own
    EditorDocument &doc = document("first line\nsecond line\nthird line\n", "main.cpp");
    EditorSession &session = shown(doc, paneA);
    CodeTextView &view = *session.textView();
    // The first line has 11 characters with its line break, so 17 is right behind the word, on the
    // paragraph with index 1 that is measured below.
    view.setSelectedRange({17, 0}); // in "second"
    // Lets the paints caused by opening the pane run out before the logs are attached, or they
    // would be counted as the edit's.
    settle();
    ASSERT_TRUE(session.gutter()->isVisible());
    PaintLog text;
    PaintLog gutter;
    view.viewport()->installEventFilter(&text);
    session.gutter()->installEventFilter(&gutter);

    view.insertText("x");
    settle();
    // The layout's rectangle is moved by the container's origin into the view and then by the
    // scroll position into the viewport, where paint regions are given.
    const QRectF row = view.textLayout()->paragraphsRect(1, 1).translated(view.textContainerOrigin()
                                                                          - view.visibleRect().topLeft());
    // Rounds outwards to whole pixels. A row from 15.9 with a height of 15.9 ends at 31.8 and
    // touches pixel rows 15 to 31, which is 17 rows: the height rounded up to 16, plus one.
    const QRect rowPixels(0, int(std::floor(row.top())), view.viewport()->width(), int(std::ceil(row.height())) + 1);
    ASSERT_EQ(text.regions.size(), 1) << "one paint";
    EXPECT_TRUE(rowPixels.contains(text.regions.first().boundingRect()))
        << "painted " << text.regions.first().boundingRect().y() << "+" << text.regions.first().boundingRect().height()
        << ", the row is " << rowPixels.y() << "+" << rowPixels.height();
    EXPECT_TRUE(gutter.regions.isEmpty()) << "typing within a line leaves its number as it was";
    view.viewport()->removeEventFilter(&text);
    session.gutter()->removeEventFilter(&gutter);
}

// The gutter numbers the rows in view: scrolling sideways leaves it as it was, scrolling down
// repaints it.
TEST_F(EditorSessionTest, OnlyScrollingDownRepaintsTheGutter)
{
    // The long line gives the view something to scroll sideways and the 200 short ones something
    // to scroll down. The asserts on both maximums make sure that each scroll below really moves
    // the view.
    QString text = QString(400, u'x') + u'\n';
    for (int line = 0; line < 200; ++line)
        text += QStringLiteral("line\n");
    EditorDocument &doc = document(text, "notes.txt");
    EditorSession &session = shown(doc, paneA);
    CodeTextView &view = *session.textView();
    settle();
    ASSERT_TRUE(session.gutter()->isVisible());
    ASSERT_GT(view.horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    PaintLog gutter;
    session.gutter()->installEventFilter(&gutter);

    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
    settle();
    EXPECT_TRUE(gutter.regions.isEmpty()) << "sideways";

    // The log is still empty at this point, so a region found afterwards comes from this scroll.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    settle();
    EXPECT_FALSE(gutter.regions.isEmpty()) << "down";
    session.gutter()->removeEventFilter(&gutter);
}

TEST_F(EditorSessionTest, ReloadRestoresTheSelectionsThatStillFit)
{
    EditorDocument &doc = document("0123456789");
    EditorSession &a = shown(doc, paneA);
    EditorSession &b = shown(doc, paneB);
    a.textView()->setSelectedRange({2, 3});
    b.textView()->setSelectedRange({7, 3});
    ASSERT_TRUE(a.replace({0, 0}, "x", "Typing")); // unsaved, and undoable until the reload

    QFile file(doc.url()->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("abcdef");
    file.close();
    ASSERT_TRUE(doc.reloadFromDisk());
    // The "x" typed at 0 had moved the selections to {3, 3} and {8, 3}. The reloaded text has 6
    // characters: the first range ends at exactly 6 and is restored, while the second would end at
    // 11.
    EXPECT_EQ(a.textView()->selectedRange(), TextRange(3, 3));
    EXPECT_NE(b.textView()->selectedRange(), TextRange(8, 3));
    EXPECT_FALSE(doc.isDirty());
    EXPECT_FALSE(doc.documentUndoManager().canUndo());
}

TEST_F(EditorSessionTest, TrimmingOnSaveIsOneUndoStepThroughAPane)
{
    AppSettings::shared().setTrimTrailingWhitespaceOnSave(true);
    // The rows are a text with spaces and a tab to trim, a text with nothing to trim, which must
    // not leave an empty undo step, and a read-only document, which is saved with its spaces.
    const struct {
        QString text;
        bool readOnly;
        QString saved;
        QString undoName; // empty: nothing to undo
    } rows[] = {
        {"a  \nb\t\n", false, "a\nb\n", "Trim Trailing Space"},
        {"clean\n", false, "clean\n", ""},
        {"a  \n", true, "a  \n", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EditorDocument &doc = document(row.text);
        shown(doc, paneA);
        doc.setReadOnly(row.readOnly);
        // The pane is already open when the flag changes, so the document has to bring it in line.
        doc.applyEditability();
        ASSERT_TRUE(doc.save());
        // Read back from disk, since trimming has to reach the saved file and not just the text in
        // the editor.
        QFile file(doc.url()->toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), row.saved);
        UndoManager &undo = doc.documentUndoManager();
        EXPECT_EQ(undo.canUndo(), !row.undoName.isEmpty());
        if (undo.canUndo()) {
            EXPECT_EQ(undo.undoActionName(), row.undoName);
            undo.undo();
            EXPECT_EQ(doc.textStorage().string(), row.text);
            // Undo brings the spaces back, so the text differs from the trimmed file just saved.
            EXPECT_TRUE(doc.isDirty());
        }
    }

    EditorDocument &unshown = document("x \n");
    unshown.trimTrailingWhitespace();
    EXPECT_EQ(unshown.textStorage().string(), "x\n") << "through the session of no pane";

    EditorDocument &failing = document("y \n");
    shown(failing, paneA);
    // The folder does not exist, so the file cannot be written. The text has to keep its trailing
    // space and the history has to stay empty.
    EXPECT_FALSE(failing.save(QUrl::fromLocalFile(pathFor("missing/folder/y.txt"))));
    EXPECT_EQ(failing.textStorage().string(), "y \n") << "a failed save trims nothing";
    EXPECT_FALSE(failing.documentUndoManager().canUndo());
}

TEST_F(EditorSessionTest, ReadOnlyPanesRefuseEveryEdit)
{
    EditorDocument &doc = document("text");
    EditorSession &a = shown(doc, paneA);
    doc.setReadOnly(true);
    // Pane a was open before the flag was set and is updated by this call; pane b is first asked
    // for further down and must come up read-only without it.
    doc.applyEditability();
    a.textView()->insertText("x");
    EXPECT_FALSE(a.replace({0, 1}, "T", "Plugin"));
    EXPECT_EQ(doc.textStorage().string(), "text");
    EXPECT_TRUE(EditorSession::in(doc, paneB)->pluginIsReadOnly());
    EXPECT_FALSE(EditorSession::in(doc, paneB)->textView()->isEditable()) << "a new pane applies the flag itself";
}

// --- Settings ---------------------------------------------------------------------------------

TEST_F(EditorSessionTest, SettingsChangesRepaintAndReattributeOnlyWhenTheyMustAndWrapEndsVirtualSpace)
{
    AppSettings &settings = AppSettings::shared();
    settings.setVirtualSpace(true);
    EditorDocument &doc = document("alpha\tbeta\n", "main.cpp");
    EditorSession &a = shown(doc, paneA);
    settle();
    EXPECT_TRUE(a.textView()->allowsVirtualSpace());

    // Counts the storage edits that touch attributes. The connection is made after settle(), so
    // the first colouring of the text is not included and the count starts from 0.
    int attributeEdits = 0;
    QObject::connect(&doc.textStorage(), &TextStorage::didProcessEditing, &doc.textStorage(),
                     [&](const TextEditInfo &info) { attributeEdits += info.mask.testFlag(TextEditKind::attributes); });
    // Reads the style anew at each call, while firstStyle keeps the value from before the changes.
    const auto styleAt0 = [&] { return doc.textStorage().attribute(TextAttributeKey::textStyle, 0).toString(); };
    const QString firstStyle = styleAt0();

    settings.setShowInvisibles(true);
    settle();
    EXPECT_TRUE(a.textView()->showsInvisibles());
    EXPECT_EQ(attributeEdits, 0) << "a display switch neither repaints nor re-attributes";

    settings.setAppearance(AppearanceMode::dark);
    settle();
    EXPECT_EQ(a.paintedTheme(), settings.currentTheme());
    EXPECT_GT(attributeEdits, 0) << "another theme repaints";
    // A theme changes colours; the font and the tab width stay the same, and so does the style
    // value made from them.
    EXPECT_EQ(styleAt0(), firstStyle);

    settings.setTabWidth(8);
    settle();
    EXPECT_NE(styleAt0(), firstStyle) << "another tab width re-attributes the storage";
    // Looking at offset 0 alone would miss a change that reached just part of the text, so the
    // whole storage is checked for the new value.
    EXPECT_TRUE(EditorSession::carriesThroughout(doc.textStorage(), TextAttributeKey::textStyle, styleAt0()));

    // Leaves the caret two columns beyond the end of real text, a place that wrapped lines do not
    // allow, so turning wrapping on has to take it back to 0.
    a.textView()->setVirtualColumns(2);
    settings.setWordWrap(true);
    settle();
    EXPECT_FALSE(a.textView()->allowsVirtualSpace());
    EXPECT_EQ(a.textView()->virtualColumns(), 0);
    EXPECT_TRUE(a.textView()->wrapsLines());
    // The virtual space preference was on all along and wrapping merely overrode it, so it applies
    // again without being set a second time.
    settings.setWordWrap(false);
    settle();
    EXPECT_TRUE(a.textView()->allowsVirtualSpace());
}

TEST_F(EditorSessionTest, TextStyleValue)
{
    // The value ends with the point size and the number passed in, each with one decimal, so 13 is
    // written as 13.0. Comparing the end alone keeps the test independent of what stands before
    // them.
    QFont font("Monospace");
    font.setPointSizeF(13);
    EXPECT_TRUE(EditorSession::textStyleValue(font, 30).endsWith(" 13.0 30.0"));
    font.setPointSizeF(12.5);
    EXPECT_TRUE(EditorSession::textStyleValue(font, 29.4).endsWith(" 12.5 29.4"));
    // An empty storage has no character that lacks the value, so the answer is true for whatever
    // value is asked about.
    TextStorage empty;
    EXPECT_TRUE(EditorSession::carriesThroughout(empty, TextAttributeKey::textStyle, "any"));
}

TEST_F(EditorSessionTest, SpellCheckingFollowsThePreferenceAndProseLanguages)
{
    // Both conditions must hold: the preference on and a file of a prose language. The last two
    // rows each break one of them.
    const struct {
        bool preference;
        const char *fileName;
        bool checked;
    } rows[] = {
        {true, "notes.md", true},
        {true, "notes.txt", true},
        {true, "main.cpp", false},
        {false, "notes.md", false},
    };
    for (const auto &row : rows) {
        // Set before the session is made, so this checks the state a session starts in; a switch
        // while the pane is open is covered by the underline test.
        AppSettings::shared().setSpellCheckProse(row.preference);
        EXPECT_EQ(shown(document("text", row.fileName), paneA).isSpellChecking(), row.checked) << row.fileName;
    }
}

// --- Spelling ---------------------------------------------------------------------------------

// The checks below judge English words; they run where the system's English dictionary is the
// editor's (the CI installs it) and are skipped elsewhere.
bool hasEnglishDictionary()
{
    // The prefix takes in the regional dictionaries too, such as en_US and en_GB.
    return SpellChecker::shared().isAvailable() && SpellChecker::shared().dictionary().startsWith(u"en");
}

// Reddish pixels drawn in the rows of `range`, below its characters.
int underlinePixels(EditorSession &session, TextRange range)
{
    CodeTextView &view = *session.textView();
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, which could count as red. White adds nothing, since its
    // three channels are equal.
    image.fill(Qt::white);
    view.viewport()->render(&image);
    const QRectF word = view.textLayout()->boundingRect(range).translated(view.textContainerOrigin());
    // Goes from layout to viewport coordinates and rounds outwards to whole pixels. Cutting to the
    // image keeps the loops from reading pixels outside it; for a word out of view the rectangle
    // is empty and the result is 0.
    const QRect pixels = QRectF(view.viewToViewport(word.topLeft()), word.size()).toAlignedRect().intersected(image.rect());
    int red = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Red must exceed both green and blue by more than 60. A half-blended underline pixel
            // such as 255, 128, 128 differs by 127 and counts, while black, grey and white text
            // differs by 0.
            red += qRed(pixel) - qGreen(pixel) > 60 && qRed(pixel) - qBlue(pixel) > 60 ? 1 : 0;
        }
    return red;
}

TEST_F(EditorSessionTest, MisspelledWordsOfProseAreUnderlinedWhileThePreferenceIsOn)
{
    if (!hasEnglishDictionary())
        GTEST_SKIP() << "no English Hunspell dictionary installed";
    AppSettings::shared().setSpellCheckProse(true);
    const QString text = "I saw teh cat and the dog.\n";
    EditorDocument &prose = document(text, "notes.md");
    EditorSession &session = shown(prose, paneA);
    settle();
    const TextRange teh{text.indexOf("teh"), 3};
    // The correctly spelled word serves as the control: it shows that the reddish pixels come from
    // the underline and not from ordinary text. The trailing space in the search is not part of
    // the range.
    const TextRange the{text.indexOf("the "), 3};
    EXPECT_EQ(session.textView()->misspelledRanges(), QList<TextRange>{teh});
    EXPECT_GT(underlinePixels(session, teh), 0);
    EXPECT_EQ(underlinePixels(session, the), 0);

    AppSettings::shared().setSpellCheckProse(false);
    settle();
    EXPECT_FALSE(session.isSpellChecking());
    EXPECT_TRUE(session.textView()->misspelledRanges().isEmpty());
    // The range is measured again because an empty list of marks alone would not show that the old
    // underline was painted over.
    EXPECT_EQ(underlinePixels(session, teh), 0);

    AppSettings::shared().setSpellCheckProse(true);
    settle();
    EXPECT_EQ(session.textView()->misspelledRanges(), QList<TextRange>{teh});
    // Plain text is prose too; code is not.
    EXPECT_EQ(shown(document(text, "notes.txt"), paneB).isSpellChecking(), true);
    // The same text with the same preference, so it must be the language of the file that keeps it
    // unchecked.
    EditorSession &code = shown(document(text, "main.cpp"), paneB);
    settle();
    EXPECT_FALSE(code.isSpellChecking());
    EXPECT_TRUE(code.textView()->misspelledRanges().isEmpty());
}

TEST_F(EditorSessionTest, MarksFollowEditsAndTheWordBeingTypedWaitsForTheCaretToLeave)
{
    if (!hasEnglishDictionary())
        GTEST_SKIP() << "no English Hunspell dictionary installed";
    AppSettings::shared().setSpellCheckProse(true);
    EditorSession &session = shown(document("one teh two\n", "notes.md"), paneA);
    CodeTextView &view = *session.textView();
    settle();
    ASSERT_EQ(view.misspelledRanges(), QList<TextRange>{TextRange(4, 3)});

    view.setSelectedRange({0, 0});
    // Three characters typed before the word move its mark from 4 to 7, and this is expected
    // without settle(), so the mark must shift with the edit and not wait for a new check.
    view.insertText("so ");
    EXPECT_EQ(view.misspelledRanges(), QList<TextRange>{TextRange(7, 3)}) << "moved with its word at once";
    // Offset 9 lies between "te" and "h", so the next insertion makes the word "texh", four
    // characters long.
    view.setSelectedRange({9, 0});
    view.insertText("x");
    EXPECT_TRUE(view.misspelledRanges().isEmpty()) << "an edit in the word drops its mark until checked";
    settle();
    EXPECT_TRUE(view.misspelledRanges().isEmpty()) << "the caret is still in it";
    // Moving the caret away is enough to have the word checked, with no further edit.
    view.setSelectedRange({0, 0});
    settle();
    EXPECT_EQ(view.misspelledRanges(), QList<TextRange>{TextRange(7, 4)});

    // The text is now 16 characters long, and the caret goes to 15, in front of the final line
    // break. The space typed first puts "wrod" at 16.
    view.setSelectedRange({session.storage().length() - 1, 0});
    view.insertText(" wrod");
    settle();
    EXPECT_EQ(view.misspelledRanges(), QList<TextRange>{TextRange(7, 4)}) << "still being typed";
    // The space ends the word and carries the caret past it, so the word is no longer being typed
    // and gets its mark.
    view.insertText(" ");
    settle();
    EXPECT_EQ(view.misspelledRanges(), (QList<TextRange>{TextRange(7, 4), TextRange(16, 4)}));
}

TEST_F(EditorSessionTest, ACorrectionFromTheContextMenuIsOneUndoStep)
{
    if (!hasEnglishDictionary())
        GTEST_SKIP() << "no English Hunspell dictionary installed";
    AppSettings::shared().setSpellCheckProse(true);
    EditorDocument &prose = document("I saw teh cat.\n", "notes.md");
    EditorSession &session = shown(prose, paneA);
    CodeTextView &view = *session.textView();
    settle();
    // "teh" starts at 6, so the caret stands inside the misspelled word, which is what brings
    // corrections into the menu.
    view.setSelectedRange({7, 0});
    std::unique_ptr<QMenu> menu(view.createContextMenu());
    ASSERT_NE(menu, nullptr);
    QList<QAction *> corrections;
    // The corrections stand at the top of the menu, up to the first separator; the usual entries
    // after it are left out.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            break;
        corrections.append(action);
    }
    ASSERT_FALSE(corrections.isEmpty());
    EXPECT_LE(corrections.size(), 5);
    const auto the = std::find_if(corrections.begin(), corrections.end(),
                                  [](QAction *action) { return action->text() == "the"; });
    ASSERT_NE(the, corrections.end());
    (*the)->trigger();
    EXPECT_EQ(prose.textStorage().string(), "I saw the cat.\n");
    // The step carries the name of a spelling correction, so undo can offer it as such, and the
    // single undo below must restore the word in full.
    EXPECT_EQ(view.undoManager()->undoActionName(), CodeTextView::spellingCorrectionActionName());
    settle();
    EXPECT_TRUE(view.misspelledRanges().isEmpty());
    view.undo();
    EXPECT_EQ(prose.textStorage().string(), "I saw teh cat.\n");

    // Elsewhere the menu is the usual one.
    view.setSelectedRange({2, 0});
    menu.reset(view.createContextMenu());
    // The qualified call goes past the code editor's own version to the base class, whose menu has
    // no corrections, and the two first entries must agree.
    EXPECT_EQ(menu->actions().first()->text(), view.TextView::createContextMenu()->actions().first()->text());
}

TEST_F(EditorSessionTest, OnlyTheLinesAroundWhatShowsAreChecked)
{
    if (!hasEnglishDictionary())
        GTEST_SKIP() << "no English Hunspell dictionary installed";
    AppSettings::shared().setSpellCheckProse(true);
    // With 5000 misspelled lines, a check of the whole text would give 5000 marks; the limit of
    // 200 is far above what a pane 200 pixels high shows and far below that.
    QString text;
    for (int line = 0; line < 5000; ++line)
        text += "a line with teh word\n";
    EditorDocument &prose = document(text, "notes.txt");
    EditorSession &session = shown(prose, paneA, {400, 200});
    settle();
    const QList<TextRange> top = session.textView()->misspelledRanges();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_LT(top.size(), 200) << "the visible lines and a margin, not the whole text";
    // The word stands 12 characters into a line of 21.
    EXPECT_EQ(top.first(), TextRange(12, 3));

    session.scroll(text.size() - 1);
    settle();
    const QList<TextRange> bottom = session.textView()->misspelledRanges();
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_LT(bottom.size(), 200);
    // The last line starts 21 characters before the end, so its word starts at size - 21 + 12 =
    // size - 9.
    EXPECT_EQ(bottom.last(), TextRange(text.size() - 9, 3));
}

// --- Caret figures, ranges, marks, bookmarks --------------------------------------------------

TEST_F(EditorSessionTest, CaretFigures)
{
    // Lines and columns count from 1, offsets from 0, and a tab counts as one column. In the third
    // row the caret is at 6 on a line that starts at 3, which gives column 4. In the fourth,
    // offset 3 and two virtual columns give 3 + 1 + 2 = 6.
    const struct {
        QString text;
        TextRange selection;
        int virtualColumns;
        qint64 line, column, offset, characters, ranges;
    } rows[] = {
        {"\tx", {1, 0}, 0, 1, 2, 1, 0, 0},
        {QString::fromUtf8("😀x"), {2, 0}, 0, 1, 3, 2, 0, 0}, // an astral character is two units
        {QString::fromUtf8("ab\n\t😀c"), {6, 0}, 0, 2, 4, 6, 0, 0},
        {"abc", {3, 0}, 2, 1, 6, 3, 0, 0},
        {"a\nb", {0, 3}, 0, 1, 1, 0, 3, 2},
        {"line\nnext", {0, 5}, 0, 1, 1, 0, 5, 2},
        {"one\ntwo\nthree", {5, 6}, 0, 2, 2, 5, 6, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EditorDocument &doc = document(row.text);
        EditorSession &session = shown(doc, paneA);
        session.textView()->setSelectedRange(row.selection);
        session.textView()->setVirtualColumns(row.virtualColumns);
        // The virtual columns are set after the selection, so the figures are read again to take
        // them in.
        session.updateCaretInfo();
        EXPECT_EQ(session.caretLine(), row.line);
        EXPECT_EQ(session.caretColumn(), row.column);
        EXPECT_EQ(session.caretOffset(), row.offset);
        EXPECT_EQ(session.selectionCharacters(), row.characters);
        EXPECT_EQ(session.selectionRanges(), row.ranges);
    }
}

TEST_F(EditorSessionTest, RangesFromOutsideMustLieWithinTheText)
{
    // Added to a location of 2, this length would overflow, so a check that compares the sum with
    // the text's length could let the range through. The range must be refused all the same.
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    // The text has 4 characters. {0, 4} and {4, 0} are the outermost ranges that fit, the latter
    // being an insertion at the end; {4, 1} runs one past it and {5, 0} starts behind it.
    const struct {
        TextRange range;
        bool taken;
    } rows[] = {
        {{0, 4}, true}, {{4, 0}, true}, {{-1, 1}, false}, {{0, -1}, false},
        {{2, huge}, false}, {{huge, 1}, false}, {{4, 1}, false}, {{5, 0}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.range.location) + ", " + std::to_string(row.range.length));
        EditorDocument &doc = document("text");
        EditorSession &session = shown(doc, paneA);
        // A selection that no row asks for, so a refused request can be told from one that was
        // carried out.
        session.textView()->setSelectedRange({1, 1});
        session.pluginSelect(row.range);
        EXPECT_EQ(session.pluginSelectedRange(), row.taken ? row.range : TextRange(1, 1));
        EXPECT_EQ(session.pluginReplace(row.range, "!", "Plugin"), row.taken);
        // A refused replacement must leave no step behind either, since undoing it would do
        // nothing the user could see.
        EXPECT_EQ(doc.documentUndoManager().canUndo(), row.taken);
        if (row.taken) {
            EXPECT_EQ(doc.documentUndoManager().undoActionName(), "Plugin");
            EXPECT_EQ(doc.textStorage().string(), QString("text").replace(row.range.location, row.range.length, "!"));
        } else {
            EXPECT_EQ(doc.textStorage().string(), "text");
        }
    }
}

TEST_F(EditorSessionTest, TheDocumentsPaneInterfaceReplacesAsOneNamedStepAndCountsColumnRows)
{
    EditorDocument &doc = document("a\nb\nc\n");
    EditorSession &editor = shown(doc, paneA);
    // The calls go through the base class, which is the interface a document has to its panes.
    DocumentSession &pane = editor;
    editor.textView()->setSelectedRange({0, 0});
    // {2, 4} covers the last two lines, "b\nc\n", so one replacement swaps both for a single line
    // and one undo must bring both back.
    ASSERT_TRUE(pane.replace({2, 4}, "x\n", "Claude Edit"));
    EXPECT_EQ(doc.textStorage().string(), "a\nx\n");
    EXPECT_TRUE(doc.isDirty()) << "announced like typing";
    EXPECT_EQ(doc.documentUndoManager().undoActionName(), "Claude Edit");
    // The text is 4 characters long by now. The refusal must add no step, or the undo that follows
    // would not reach the first replacement.
    EXPECT_FALSE(pane.replace({9, 0}, "y", "Claude Edit")) << "a range beyond the text";
    doc.documentUndoManager().undo();
    EXPECT_EQ(doc.textStorage().string(), "a\nb\nc\n");

    // A plain caret counts as one range. The column from 0 to 5 runs from the first line to the
    // end of "c" on the third, which makes three rows.
    EXPECT_EQ(pane.columnSelectionRangeCount(), 1);
    editor.textView()->selectColumn(0, 5);
    EXPECT_EQ(pane.columnSelectionRangeCount(), 3);

    doc.setReadOnly(true);
    doc.applyEditability();
    EXPECT_FALSE(pane.replace({0, 1}, "z", "Claude Edit"));
    EXPECT_EQ(doc.textStorage().string(), "a\nb\nc\n");
}

TEST_F(EditorSessionTest, BracketPairsAreMarkedInThisPaneOnly)
{
    // The bracket beside the caret comes first in the list and its partner second. At 3 in "(a)"
    // that is the one before the caret, at 2; at 0 it is the one after it. In "((a)" the first
    // bracket has no partner, so nothing is marked.
    const struct {
        QString text;
        qsizetype caret;
        bool preference;
        QList<TextRange> marked;
    } rows[] = {
        {"(a)", 3, true, {{2, 1}, {0, 1}}},
        {"(a)", 0, true, {{0, 1}, {2, 1}}},
        {"((a)", 0, true, {}},
        {"f[x]{}", 2, true, {{1, 1}, {3, 1}}},
        {"(a)", 3, false, {}},
        {"abc", 1, true, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        AppSettings::shared().setHighlightMatchingBrackets(row.preference);
        EditorDocument &doc = document(row.text);
        EditorSession &a = shown(doc, paneA);
        EditorSession &b = shown(doc, paneB);
        // With the whole text selected pane b has no caret beside a bracket, so a mark found there
        // would have come from pane a.
        b.textView()->selectAll();
        a.textView()->setSelectedRange({row.caret, 0});
        EXPECT_EQ(a.bracketHighlightRanges(), row.marked);
        for (const TextRange &range : row.marked) {
            // The marks are temporary attributes of the pane's own layout; in the storage, which
            // both panes share, they would show up in b as well.
            EXPECT_EQ(a.layoutManager()->temporaryAttribute(TextAttributeKey::backgroundColor, range.location),
                      QVariant(a.textView()->theme().bracketMatch));
            EXPECT_FALSE(b.layoutManager()->temporaryAttribute(TextAttributeKey::backgroundColor, range.location).isValid());
        }
    }
}

TEST_F(EditorSessionTest, FindMarksStayWithinTheTextAndSurviveRepaints)
{
    EditorDocument &doc = document("find me, find me", "main.cpp");
    EditorSession &session = shown(doc, paneA);
    TextLayout *layout = session.layoutManager();
    const QVariant colour(session.textView()->theme().findHighlight);
    // The text has 16 characters, so the last two ranges lie outside it and must be passed over
    // while the two valid ones are marked.
    session.setFindHighlights({{0, 4}, {9, 4}, {100, 4}, {-1, 2}});
    // A new pane's caret stands at 0, so the space moves the marks from 0 and 9 to 1 and 10. The
    // repaint that follows in settle() must leave them in place.
    session.textView()->insertText(" ");
    settle();
    EXPECT_EQ(layout->temporaryAttribute(TextAttributeKey::backgroundColor, 1), colour);
    EXPECT_EQ(layout->temporaryAttribute(TextAttributeKey::backgroundColor, 10), colour);
    session.setFindHighlights({});
    EXPECT_FALSE(layout->temporaryAttribute(TextAttributeKey::backgroundColor, 1).isValid());
}

TEST_F(EditorSessionTest, EachPaneOfADocumentKeepsItsOwnCaretFigures)
{
    EditorDocument &doc = document("one\ntwo\nthree\n");
    EditorSession &a = shown(doc, paneA);
    EditorSession &b = shown(doc, paneB);
    const auto figures = [](const EditorSession &session) {
        return std::tuple(session.caretLine(), session.caretColumn(), session.caretOffset(),
                          session.selectionCharacters(), session.selectionRanges());
    };
    using Figures = std::tuple<qint64, qint64, qint64, qint64, qint64>;
    EXPECT_EQ(figures(a), Figures(1, 1, 0, 0, 0)) << "a new pane's caret stands at the start";
    EXPECT_EQ(figures(b), Figures(1, 1, 0, 0, 0));

    // Attached before pane a moves its caret, so a count of 0 shows that a's move was not
    // announced by b.
    QSignalSpy bLine(&b, &EditorSession::caretLineChanged);
    QSignalSpy bColumn(&b, &EditorSession::caretColumnChanged);
    a.textView()->setSelectedRange({5, 6});
    EXPECT_EQ(figures(a), Figures(2, 2, 5, 6, 2));
    EXPECT_EQ(figures(b), Figures(1, 1, 0, 0, 0)) << "the other pane's caret did not move";
    EXPECT_EQ(bLine.count(), 0);

    b.textView()->setSelectedRange({9, 0});
    EXPECT_EQ(figures(b), Figures(3, 2, 9, 0, 0));
    EXPECT_EQ(figures(a), Figures(2, 2, 5, 6, 2));
    EXPECT_EQ(bLine.count(), 1);
    EXPECT_EQ(bColumn.count(), 1);

    // A figure that stays as it was is not announced again.
    b.updateCaretInfo();
    EXPECT_EQ(bLine.count(), 1);
    EXPECT_EQ(bColumn.count(), 1);
}

TEST_F(EditorSessionTest, Bookmarks)
{
    EditorDocument &doc = document("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
    EditorSession &session = shown(doc, paneA);
    session.toggleBookmark(3);
    session.toggleBookmark(10);
    const struct {
        qint64 from;
        bool previous;
        qint64 to;
    } moves[] = {{10, false, 3}, {10, true, 3}, {1, true, 10}, {4, false, 10}};
    for (const auto &move : moves) {
        session.textView()->goToLine(move.from);
        // Brings the caret figures up to date with the line just gone to before the jump is made
        // from there.
        session.updateCaretInfo();
        session.goToBookmark(move.previous);
        EXPECT_EQ(session.caretLine(), move.to) << move.from << (move.previous ? " back" : " on");
    }

    session.toggleBookmark(7);
    session.toggleBookmark(7);
    EXPECT_EQ(doc.bookmarkedLines(), QList<qint64>({3, 10}));

    session.removeBookmarkedLines();
    EXPECT_EQ(doc.textStorage().string(), "1\n2\n4\n5\n6\n7\n8\n9\n11");
    EXPECT_TRUE(doc.bookmarkOffsets().isEmpty());
    UndoManager &undo = doc.documentUndoManager();
    EXPECT_EQ(undo.undoActionName(), "Remove Bookmarked Lines");
    // One undo restores both removed lines, but not their bookmarks, as the last check shows.
    undo.undo();
    EXPECT_EQ(doc.textStorage().string(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
    EXPECT_TRUE(doc.bookmarkOffsets().isEmpty());
}

TEST_F(EditorSessionTest, ScrollingToAnOffsetAndReadingTheTop)
{
    QString text;
    for (int line = 1; line <= 200; ++line)
        text += QString("line %1\n").arg(line);
    EditorDocument &doc = document(text);
    EditorSession &session = shown(doc, paneA, {400, 200});
    const qsizetype line50 = text.indexOf("line 50\n");
    session.scroll(line50);
    EXPECT_EQ(session.topVisibleOffset(), line50);
    session.scroll(text.size() - 3);
    EXPECT_EQ(session.textView()->verticalScrollBar()->value(), session.textView()->verticalScrollBar()->maximum())
        << "no further than the text's height allows";
}

// --- What plug-ins see, and the end of a session ----------------------------------------------

TEST_F(EditorSessionTest, ThePluginView)
{
    EditorDocument &doc = document("print(1)\n", "tool.py");
    EditorSession &session = shown(doc, paneA);
    session.textView()->setSelectedRange({0, 5});
    EXPECT_EQ(session.pluginDisplayName(), "tool.py");
    EXPECT_EQ(session.pluginPath(), pathFor("tool.py"));
    EXPECT_EQ(session.pluginLanguageID(), "python");
    EXPECT_FALSE(session.pluginIsReadOnly());
    EXPECT_EQ(session.pluginText(), "print(1)\n");
    EXPECT_EQ(session.pluginSelectedRange(), TextRange(0, 5));

    QSignalSpy moved(&NotificationHub::shared(), &NotificationHub::pluginCaretDidMove);
    // Three moves within one delay. The first expectation shows that the signal is held back, and
    // the count after the wait shows that the moves were put together into one.
    for (qsizetype caret : {1, 2, 3})
        session.textView()->setSelectedRange({caret, 0});
    EXPECT_TRUE(PluginCaretSignal::shared().isScheduled());
    ASSERT_TRUE(QTest::qWaitFor([] { return !PluginCaretSignal::shared().isScheduled(); }, EventWaits::deadlineMs));
    // The signal may still be on its way as a posted event once the delay is over, so those are
    // delivered before counting.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(moved.count(), 1) << "caret moves are told at most once per delay";

    // This document was made without a file, so it has no path; the plug-in gets no value instead
    // of an empty string.
    EditorDocument untitled(QUuid::createUuid(), 4, std::nullopt, DocumentOrigin::editable());
    EXPECT_EQ(EditorSession::in(untitled, paneA)->pluginPath(), std::nullopt);
}

TEST_F(EditorSessionTest, ATornDownSessionDoesNothingMore)
{
    EditorDocument &doc = document("text");
    EditorSession &session = shown(doc, paneA);
    // Leaves a highlighting pass pending, so that tearDown has something to cancel.
    session.textView()->insertText("x");
    // A QPointer turns null when its object is deleted, which makes the end of the views visible
    // further down.
    QPointer<EditorContainerView> container = session.containerView();
    session.tearDown();
    EXPECT_TRUE(session.isTornDown());
    EXPECT_FALSE(session.isHighlightPending());
    EXPECT_FALSE(session.replace({0, 1}, "y", "Plugin"));
    EXPECT_EQ(session.topVisibleOffset(), 0);
    // The last figures can still be read after tearDown; updating and scrolling must leave them as
    // they were.
    const qint64 caret = session.caretOffset();
    session.updateCaretInfo();
    session.scroll(2);
    EXPECT_EQ(session.caretOffset(), caret);
    // Views released through deleteLater go when their deferred delete event is handled. Sending
    // that kind of event here does so without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(container.isNull()) << "the views and their layout of the text go";
    // The storage belongs to the document and outlives the views. An edit now must not reach the
    // layout that was deleted with them.
    doc.textStorage().replaceCharacters({0, 0}, "more").value();

    // The document owns the session, so the reference `session` must not be used after this call.
    doc.discardSession(paneA);
    EXPECT_TRUE(doc.sessions().empty());
}

} // namespace
