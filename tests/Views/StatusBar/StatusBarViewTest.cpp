/*
 * Opens real files in a workspace and checks what the status bar shows for them and what its menus
 * and buttons do. Data runs from bytes on disk through the document and the pane's editor session
 * to the labels, and back from a menu choice to the document and, on saving, to the file. Labels
 * are refreshed at a limited pace, so tests mostly read the row through shown(), which waits until
 * no refresh is pending. Menus are filled as they open, so the helpers announce the opening before
 * they look for an item.
 */
#include "Views/EditorAreaFixture.h"
#include "support/EventCounter.h"

#include "Core/Documents/SymbolList.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Window/AlertPresenter.h"
#include "Editor/CodeTextView.h"
#include "Views/StatusBar/StatusBarContent.h"
#include "Views/StatusBar/StatusBarView.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// Answers every question with one button and keeps what it was asked.
class AnsweringAlerts : public AlertPresenter {
public:
    explicit AnsweringAlerts(QString answer) : m_answer(std::move(answer)) {}

    int present(const Alert &alert) override
    {
        asked << alert;
        // The result is the button's index: "Cancel" in {"Discard and Reinterpret", "Cancel"}
        // gives 1. A title the alert lacks gives -1 from indexOf, which is raised to 0, the first
        // button.
        return int(std::max<qsizetype>(alert.buttons.indexOf(m_answer), 0));
    }

    QList<Alert> asked;

private:
    QString m_answer;
};

// Everything the bar shows for one document, in bar order.
struct Shown {
    // The order of the fields matters: shown() and the table of cases fill them by position, and
    // as they are all strings, two swapped values would still build.
    QString language;
    QString length;
    QString caret;
    QString typingMode;
    QString readOnly;
    QString lineEnding;
    QString encoding;

    friend bool operator==(const Shown &, const Shown &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Shown &shown)
    {
        return out << QStringList{shown.language, shown.length, shown.caret, shown.typingMode, shown.readOnly,
                                  shown.lineEnding, shown.encoding}
                          .join(QStringLiteral(" ┃ "))
                          .toStdString();
    }
};

class StatusBarViewTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        bar = std::make_unique<StatusBarView>(*workspace);
        bar->resize(1000, bar->height());
        bar->show();
    }
    void TearDown() override
    {
        bar.reset();
        EditorAreaFixture::TearDown();
    }

    StatusBarContent &content() { return *bar->content(); }

    // A document read from a new file `name` holding exactly `bytes`, shown in the active pane.
    EditorDocument &shownFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = pathFor(name);
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(bytes);
        written.close();
        // Opening from disk, not from a string, has the encoding and the line breaks detected from
        // the bytes.
        auto opened = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message.toStdString());
        // The document has to outlive this function, so it is let out of the owner that open()
        // returned before that goes out of scope.
        EditorDocument *document = opened->release();
        // The workspace did not open this document itself, so it is put in the list, observed and
        // selected by hand. Documents already open stay in the list.
        workspace->setDocuments(workspace->documents() + QList<EditorDocument *>{document});
        workspace->observe(*document);
        workspace->select(*document);
        settle();
        return *document;
    }

    // Call it for a pane that exists and has shown the document, since neither the index nor the
    // session is checked.
    EditorSession &session(EditorDocument &document, qsizetype paneIndex = 0)
    {
        return *EditorSession::in(document, workspace->groups().at(paneIndex).id);
    }

    CodeTextView &textView(EditorDocument &document, qsizetype paneIndex = 0)
    {
        return *session(document, paneIndex).textView();
    }

    Shown shown()
    {
        settle();
        // Figures that changed just after others are shown a moment later.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !content().isRefreshPending(); }, EventWaits::deadlineMs));
        const StatusBarContent &row = content();
        return {row.languageButton()->text(),   row.lengthLabel()->text(),     row.caretLabel()->text(),
                row.typingModeButton()->text(), row.readOnlyButton()->text(), row.lineEndingButton()->text(),
                row.encodingButton()->text()};
    }

    // Opens `button`'s menu as a click would fill it and chooses the item at `path` (submenu
    // titles, then the item's title).
    static void choose(QToolButton &button, const QStringList &path)
    {
        // The ASSERTs here end this helper, not the test that called it; the test goes on, and its
        // own checks report the missing effect.
        QMenu *menu = button.menu();
        ASSERT_TRUE(menu);
        emit menu->aboutToShow();
        for (qsizetype step = 0; step < path.size(); ++step) {
            // The first item of that title: a convert item stands before its reinterpret twin.
            const QList<QAction *> items = menu->actions();
            // Separators can carry a title of their own, as "Reinterpret as" does, and cannot be
            // chosen.
            const auto item = std::find_if(items.cbegin(), items.cend(), [&](const QAction *action) {
                return !action->isSeparator() && action->text() == path.at(step);
            });
            ASSERT_NE(item, items.cend()) << path.at(step).toStdString();
            QAction *found = *item;
            // With the path {"P", name} the first step finds "P" and goes down into its submenu;
            // at the second, 2 < 2 fails and the item is triggered. The submenu gets no
            // aboutToShow of its own, so filling the top menu must have filled it too.
            if (step + 1 < path.size()) {
                menu = found->menu();
                ASSERT_TRUE(menu) << path.at(step).toStdString();
            } else {
                found->trigger();
            }
        }
    }

    // Chooses `name` in the encoding menu's section "Reinterpret as".
    void reinterpretAs(const QString &name)
    {
        QMenu &menu = *content().encodingButton()->menu();
        emit menu.aboutToShow();
        const QList<QAction *> items = menu.actions();
        const auto section = std::find_if(items.cbegin(), items.cend(), [](const QAction *action) {
            return action->isSeparator() && action->text() == QStringLiteral("Reinterpret as");
        });
        ASSERT_NE(section, items.cend());
        // The same encoding names stand above the separator as convert items, so the search starts
        // at the separator; choose() would find the convert item.
        const auto item = std::find_if(section, items.cend(), [&name](const QAction *action) { return action->text() == name; });
        ASSERT_NE(item, items.cend()) << name.toStdString();
        (*item)->trigger();
    }

    static QStringList titles(const QMenu &menu)
    {
        // A separator becomes "—" and its title, or a bare "—" without one, which lets a test
        // check sections along with items.
        QStringList texts;
        for (const QAction *action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("—") + action->text() : action->text());
        return texts;
    }

    std::unique_ptr<StatusBarView> bar;
};

TEST_F(StatusBarViewTest, AWindowWithoutDocumentsShowsOnlyReady)
{
    settle();
    EXPECT_TRUE(bar->readyLabel()->isVisible());
    EXPECT_EQ(bar->readyLabel()->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(content().isVisible());
    EXPECT_EQ(bar->height(), 22);
}

// One row of the table below: a file is made from `bytes`, `act` is applied to it, and the bar has
// to show `expected`.
struct ShownCase {
    const char *name;
    const char *fileName;
    // A byte array, since an entry can contain zero bytes, at which a C string would end; such a
    // piece is built with its length given.
    QByteArray bytes;
    // Runs once the document is on show; null leaves it as opened, with the caret at the start.
    std::function<void(EditorDocument &, CodeTextView &)> act;
    Shown expected;
};

TEST_F(StatusBarViewTest, TheRowShowsWhatTheDocumentAndItsSelectionAre)
{
    const QString normal = QStringLiteral("Normal Text");
    const QString cpp = LanguageRegistry::shared().definitionForFileName(QStringLiteral("a.cpp"))->name;
    const auto caretAt = [](qsizetype offset) {
        // Captured by value: the closure is run from the table long after the call's argument is
        // gone.
        return [offset](EditorDocument &, CodeTextView &view) { view.setSelectedRange({offset, 0}); };
    };
    const auto select = [](QList<TextRange> ranges) {
        return [ranges](EditorDocument &, CodeTextView &view) { view.setSelectedRanges(ranges); };
    };
    const QList<ShownCase> cases{
        {"empty", "empty.txt", "", nullptr,
         {normal, "length: 0   lines: 1", "Ln: 1   Col: 1   Sel: 0 | 0", "INS", "Read-write", "Unix (LF)", "UTF-8"}},
        {"caret on the second line", "lines.txt", "one\ntwo\nthree\n", caretAt(6),
         {normal, "length: 14   lines: 4", "Ln: 2   Col: 3   Sel: 0 | 0", "INS", "Read-write", "Unix (LF)", "UTF-8"}},
        {"five characters within a line", "lines.txt", "one\ntwo\nthree\n", select({{8, 5}}),
         {normal, "length: 14   lines: 4", "Ln: 3   Col: 1   Sel: 5 | 1", "INS", "Read-write", "Unix (LF)", "UTF-8"}},
        {"a selection over three lines", "lines.txt", "one\ntwo\nthree\n", select({{2, 8}}),
         {normal, "length: 14   lines: 4", "Ln: 1   Col: 3   Sel: 8 | 3", "INS", "Read-write", "Unix (LF)", "UTF-8"}},
        // Several selections: the first in the text is the one reported.
        {"several selections", "lines.txt", "one\ntwo\nthree\n", select({{9, 3}, {0, 3}, {4, 1}}),
         {normal, "length: 14   lines: 4", "Ln: 1   Col: 1   Sel: 3 | 1", "INS", "Read-write", "Unix (LF)", "UTF-8"}},
        {"CR LF breaks count once", "dos.cpp", "int a;\r\nint b;\r\n", caretAt(9),
         {cpp, "length: 14   lines: 3", "Ln: 2   Col: 3   Sel: 0 | 0", "INS", "Read-write", "Windows (CRLF)", "UTF-8"}},
        {"CR breaks", "mac.txt", "a\rb", nullptr,
         {normal, "length: 3   lines: 2", "Ln: 1   Col: 1   Sel: 0 | 0", "INS", "Read-write", "Mac (CR)", "UTF-8"}},
        {"UTF-16 with its mark; astral characters count two units", "wide.txt",
         QByteArray("\xFF\xFE", 2) + QByteArray("=\xD8\x00\xDEx\x00", 6), caretAt(2),
         {normal, "length: 3   lines: 1", "Ln: 1   Col: 3   Sel: 0 | 0", "INS", "Read-write", "Unix (LF)", "UTF-16 LE BOM"}},
        {"read-only and overwriting", "locked.txt", "text\n",
         [](EditorDocument &document, CodeTextView &) {
             document.setReadOnly(true);
             document.setOverwriteMode(true);
         },
         {normal, "length: 5   lines: 2", "Ln: 1   Col: 1   Sel: 0 | 0", "OVR", "Read-only", "Unix (LF)", "UTF-8"}},
    };
    for (const ShownCase &example : cases) {
        SCOPED_TRACE(example.name);
        // The row's index, from the address of `example` in the list, goes before the name:
        // "lines.txt" occurs four times and becomes "1-lines.txt" to "4-lines.txt". That needs the
        // loop to take a reference, for a copy has no place in the list. The file's ending stays
        // last, so the language can still be told from it.
        EditorDocument &document =
            shownFile(QString::number(&example - cases.data()) + QLatin1Char('-') + QLatin1StringView(example.fileName),
                      example.bytes);
        if (example.act)
            example.act(document, textView(document));
        EXPECT_EQ(shown(), example.expected);
        EXPECT_TRUE(content().isVisible());
        EXPECT_FALSE(bar->readyLabel()->isVisible());
    }
}

TEST_F(StatusBarViewTest, TypingAndSwitchingTabsKeepTheRowCurrent)
{
    EditorDocument &first = shownFile(QStringLiteral("first.txt"), "ab\n");
    CodeTextView &view = textView(first);
    view.setSelectedRange({2, 0});
    view.insertText(QStringLiteral("\ncd"));
    EXPECT_EQ(shown().length, QStringLiteral("length: 6   lines: 3"));
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 2   Col: 3   Sel: 0 | 0"));

    // An edit that does not move this caret still changes the counts.
    ASSERT_TRUE(first.textStorage().replaceCharacters({0, 0}, QStringLiteral("x\ny\n")));
    // Four characters and two breaks more: 6 + 4 and 3 + 2.
    EXPECT_EQ(shown().length, QStringLiteral("length: 10   lines: 5"));

    EditorDocument &second = shownFile(QStringLiteral("second.txt"), "");
    EXPECT_EQ(content().document(), &second);
    EXPECT_EQ(shown().length, QStringLiteral("length: 0   lines: 1"));

    // A document shown without an editor (the comparison with the disk) counts its lines too.
    EditorDocument *diff = workspace->compareWithFileOnDisk(&first);
    ASSERT_TRUE(diff);
    settle();
    EXPECT_EQ(content().document(), diff);
    // The comparison's text is not fixed here, so the expected figures are computed from it; lines
    // are breaks plus one.
    EXPECT_EQ(shown().length,
              QStringLiteral("length: %1   lines: %2").arg(diff->textStorage().length()).arg(diff->textStorage().string().count(u'\n') + 1));
    // Guards the check above against a text too short to tell a real count from a default.
    EXPECT_GT(diff->textStorage().string().count(u'\n'), 3);
    workspace->closeTab(*diff, 0);
    // Saved before its tab is closed, because the edits above left unsaved changes.
    ASSERT_TRUE(first.save());
    workspace->closeTab(second, 0);
    workspace->closeTab(first, 0);
    settle();
    EXPECT_TRUE(bar->readyLabel()->isVisible());
    EXPECT_FALSE(content().isVisible());
}

TEST_F(StatusBarViewTest, FiguresChangingWithTypingRepaintTheirLabelsAlone)
{
    EditorDocument &document = shownFile(QStringLiteral("figures.txt"), "ab\n");
    CodeTextView &view = textView(document);
    view.setSelectedRange({2, 0});
    // Lets the layout caused by opening the file pass before the counter is in place.
    settle();
    int layouts = 0;
    EventCounter counter(QEvent::LayoutRequest, layouts);
    content().installEventFilter(&counter);
    bar->installEventFilter(&counter);
    const auto fits = [this] {
        for (const QLabel *label : {content().lengthLabel(), content().caretLabel()})
            if (label->width() < label->sizeHint().width())
                return false;
        return true;
    };

    // From "Col: 3" to "Col: 4" and from "length: 3" to "length: 4" the texts keep their number of
    // characters.
    view.insertText(QStringLiteral("c"));
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 1   Col: 4   Sel: 0 | 0"));
    EXPECT_EQ(layouts, 0) << "a figure of the same length fits where the last one stood";

    // The caret moves from offset 3 to 123, so the column takes three digits where it had one.
    view.insertText(QString(120, u'd'));
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 1   Col: 124   Sel: 0 | 0"));
    EXPECT_TRUE(fits()) << "a longer figure widens its label";
}

TEST_F(StatusBarViewTest, QuickTypingShowsTheFirstAndTheLastFigures)
{
    EditorDocument &document = shownFile(QStringLiteral("paced.txt"), "ab\n");
    CodeTextView &view = textView(document);
    view.setSelectedRange({2, 0});
    shown();
    // A full interval of quiet, so that the next change counts as the first and is shown without
    // delay.
    QTest::qWait(StatusBarContent::figureInterval);

    QElapsedTimer clock;
    clock.start();
    view.insertText(QStringLiteral("c"));
    settle();
    // Read straight from the label: shown() would wait out the refresh that this test wants to
    // catch pending.
    EXPECT_EQ(content().caretLabel()->text(), QStringLiteral("Ln: 1   Col: 4   Sel: 0 | 0")) << "the first at once";
    view.insertText(QStringLiteral("d"));
    settle();
    // A slow machine may have let the interval pass already.
    if (clock.elapsed() < StatusBarContent::figureInterval / 2) {
        EXPECT_TRUE(content().isRefreshPending());
        EXPECT_EQ(content().caretLabel()->text(), QStringLiteral("Ln: 1   Col: 4   Sel: 0 | 0")) << "the next a moment later";
    }
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 1   Col: 5   Sel: 0 | 0")) << "the last one always";
    EXPECT_EQ(shown().length, QStringLiteral("length: 5   lines: 2"));
}

TEST_F(StatusBarViewTest, CaretMovesReachTheBarButLeaveTheWindowAlone)
{
    // They come with every keystroke: the bar follows the pane's session itself.
    EditorDocument &document = shownFile(QStringLiteral("moves.txt"), "one\ntwo\nthree\n");
    // Flushes what opening the file set going, so the spies below count just the caret's move.
    shown();
    EditorSession &typedIn = session(document);
    QSignalSpy changes(workspace.get(), &Workspace::changed);
    QSignalSpy caretLine(&typedIn, &EditorSession::caretLineChanged);
    textView(document).setSelectedRange({9, 2});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(caretLine.count(), 1);
    EXPECT_EQ(typedIn.caretLine(), 3);
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 3   Col: 2   Sel: 2 | 1"));
}

TEST_F(StatusBarViewTest, TwoPanesOfADocumentKeepTheirOwnCaretsAndTheBarShowsTheActivePanes)
{
    EditorDocument &document = shownFile(QStringLiteral("twice.txt"), "one\ntwo\nthree\n");
    workspace->splitEditor();
    settle();
    ASSERT_EQ(workspace->groups().size(), 2);
    EditorSession &first = session(document, 0);
    EditorSession &second = session(document, 1);
    ASSERT_NE(&first, &second);

    textView(document, 0).setSelectedRange({5, 0});
    textView(document, 1).setSelectedRange({8, 5});
    // A caret without a selection reports 0 ranges; the second pane's selection reports 1, with
    // its caret given as the selection's start, offset 8.
    EXPECT_EQ(std::tuple(first.caretLine(), first.caretColumn(), first.caretOffset(), first.selectionCharacters(),
                         first.selectionRanges()),
              std::tuple(2, 2, 5, 0, 0));
    EXPECT_EQ(std::tuple(second.caretLine(), second.caretColumn(), second.caretOffset(), second.selectionCharacters(),
                         second.selectionRanges()),
              std::tuple(3, 1, 8, 5, 1));

    workspace->activateGroup(0);
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 2   Col: 2   Sel: 0 | 0"));
    EXPECT_EQ(content().session(), &first);
    workspace->activateGroup(1);
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 3   Col: 1   Sel: 5 | 1"));
    EXPECT_EQ(content().session(), &second);

    // The pane in the background moves its own caret alone, and the bar stays with the active one.
    textView(document, 0).setSelectedRange({0, 0});
    EXPECT_EQ(first.caretLine(), 1);
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 3   Col: 1   Sel: 5 | 1"));
    textView(document, 1).insertText(QStringLiteral("x"));
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 3   Col: 2   Sel: 0 | 0"));
    EXPECT_EQ(first.caretOffset(), 0) << "typing in the other pane leaves this caret where it stood";

    workspace->activateGroup(0);
    EXPECT_EQ(shown().caret, QStringLiteral("Ln: 1   Col: 1   Sel: 0 | 0"));
    EXPECT_EQ(shown().length, QStringLiteral("length: 10   lines: 4"));
}

TEST_F(StatusBarViewTest, TheLineEndingMenuSetsTheNextSavesBreaks)
{
    EditorDocument &document = shownFile(QStringLiteral("unix.txt"), "a\nb\n");
    QMenu &menu = *content().lineEndingButton()->menu();
    emit menu.aboutToShow();
    EXPECT_EQ(titles(menu), (QStringList{"Unix (LF)", "Windows (CR LF)", "Macintosh (CR)"}));

    choose(*content().lineEndingButton(), {QStringLiteral("Windows (CR LF)")});
    EXPECT_EQ(document.lineEnding(), LineEnding::crlf);
    EXPECT_TRUE(document.isDirty());
    // The text in memory keeps plain line feeds; the choice takes effect as the file is written.
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("a\nb\n"));
    EXPECT_EQ(shown().lineEnding, QStringLiteral("Windows (CRLF)"));

    ASSERT_TRUE(document.save());
    QFile written(document.url()->toLocalFile());
    // Opened without the Text flag, so the carriage returns are not translated away on reading.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a\r\nb\r\n"));
}

TEST_F(StatusBarViewTest, TheEncodingMenuConvertsOrReadsTheFileAgain)
{
    EditorDocument &document = shownFile(QStringLiteral("latin.txt"), "caf\xE9\n");
    const QString detected = document.encoding().name;
    // The byte \xE9 followed by a line break is not valid UTF-8, so another encoding must have
    // been found; which one is not fixed here.
    ASSERT_NE(detected, QStringLiteral("UTF-8"));
    QMenu &menu = *content().encodingButton()->menu();
    emit menu.aboutToShow();
    // The menu lists the encodings twice, first to convert and then, below the titled separator,
    // to reinterpret, both times in the order of TextEncoding::all().
    QStringList names;
    for (const TextEncoding &encoding : TextEncoding::all())
        names << encoding.name;
    EXPECT_EQ(titles(menu), names + QStringList{QStringLiteral("—Reinterpret as")} + names);

    // Converting keeps the text and changes what the next save writes.
    choose(*content().encodingButton(), {QStringLiteral("UTF-16 BE BOM")});
    EXPECT_EQ(document.encoding().name, QStringLiteral("UTF-16 BE BOM"));
    // The file still holds the old bytes, so the document counts as changed though its text is the
    // same.
    EXPECT_TRUE(document.isDirty());
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("café\n"));
    EXPECT_EQ(shown().encoding, QStringLiteral("UTF-16 BE BOM"));

    // Reading the bytes again as Windows-1251 turns é into й; this one was dirty, so it asks.
    AnsweringAlerts alerts(QStringLiteral("Discard and Reinterpret"));
    // `alerts` lives on this test's stack, so the presenter is set back to null before the test
    // ends.
    workspace->setAlertPresenter(&alerts);
    reinterpretAs(QStringLiteral("Cyrillic (Windows-1251)"));
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked.first().messageText, QStringLiteral("“latin.txt” has unsaved changes."));
    EXPECT_EQ(alerts.asked.first().informativeText,
              QStringLiteral("Reading it again as Cyrillic (Windows-1251) would discard them."));
    // Read from the disk, where the conversion to UTF-16 was not saved: the one byte \xE9 is what
    // becomes й.
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("cafй\n"));
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(shown().encoding, QStringLiteral("Cyrillic (Windows-1251)"));

    // A clean document is read again without a question; bytes that do not decode are refused.
    reinterpretAs(QStringLiteral("UTF-8"));
    // The second alert is the refusal; no question came before it, since the document had no
    // unsaved changes.
    ASSERT_EQ(alerts.asked.size(), 2);
    EXPECT_EQ(alerts.asked.last().messageText, QStringLiteral("Could not reinterpret the file as UTF-8."));
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("cafй\n"));
    workspace->setAlertPresenter(nullptr);
}

TEST_F(StatusBarViewTest, CancellingTheQuestionKeepsUnsavedChanges)
{
    EditorDocument &document = shownFile(QStringLiteral("notes.txt"), "abc\n");
    // A freshly opened file has its caret at the start, so the words go in front.
    textView(document).insertText(QStringLiteral("typed "));
    ASSERT_TRUE(document.isDirty());
    AnsweringAlerts alerts(QStringLiteral("Cancel"));
    workspace->setAlertPresenter(&alerts);
    reinterpretAs(QStringLiteral("US-ASCII"));

    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked.first().buttons, (QStringList{"Discard and Reinterpret", "Cancel"}));
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("typed abc\n"));
    EXPECT_TRUE(document.isDirty());
    // Cancel has to leave the encoding alone as well as the text.
    EXPECT_EQ(document.encoding().name, QStringLiteral("UTF-8"));
    workspace->setAlertPresenter(nullptr);
}

TEST_F(StatusBarViewTest, TheLanguageMenuSetsTheLanguageAndRefreshesSymbols)
{
    int refreshes = 0;
    // The runner counts the refreshes and drops the work, so no symbols are computed. It is in
    // place before the file opens, so a refresh from opening is counted too and taken out again
    // through `before`.
    workspace->symbols().setRunner([&refreshes](std::function<void()>) { ++refreshes; });
    EditorDocument &document = shownFile(QStringLiteral("tool.cpp"), "int main() {}\n");
    // Takes the group under "P", or an empty one, which the next check catches; the test uses
    // whichever language comes first there.
    const LanguageRegistry::Group python = [] {
        for (const LanguageRegistry::Group &group : LanguageRegistry::shared().groupedByInitial())
            if (group.initial == QStringLiteral("P"))
                return group;
        return LanguageRegistry::Group{};
    }();
    ASSERT_FALSE(python.languages.isEmpty());
    const LanguageDefinition chosen = python.languages.first();

    QMenu &menu = *content().languageButton()->menu();
    emit menu.aboutToShow();
    EXPECT_EQ(titles(menu).mid(0, 2), (QStringList{"Normal Text", "—"}));
    // Normal Text and the separator make two; then comes one submenu for each initial.
    EXPECT_EQ(titles(menu).size(), 2 + LanguageRegistry::shared().groupedByInitial().size());

    // Showing the file asked for a refresh a moment later; it would land among the choices
    // below unless it has run by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !workspace->symbols().isRefreshSoonPending(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    const int before = refreshes;
    choose(*content().languageButton(), {QStringLiteral("P"), chosen.name});
    EXPECT_EQ(document.language().id, chosen.id);
    EXPECT_EQ(shown().language, chosen.name);
    choose(*content().languageButton(), {QStringLiteral("Normal Text")});
    // Chosen a second time, though nothing changes: a refresh is still expected, which makes three
    // with the two before.
    choose(*content().languageButton(), {QStringLiteral("Normal Text")});
    EXPECT_EQ(document.language().id, QStringLiteral("normal"));
    EXPECT_EQ(refreshes - before, 3);
}

TEST_F(StatusBarViewTest, TheButtonsFlipTypingModeAndEditabilityOfEveryPane)
{
    EditorDocument &document = shownFile(QStringLiteral("shared.txt"), "text\n");
    workspace->splitEditor();
    settle();
    ASSERT_EQ(workspace->groups().size(), 2);

    content().typingModeButton()->click();
    EXPECT_TRUE(document.overwriteMode());
    EXPECT_EQ(shown().typingMode, QStringLiteral("OVR"));
    EXPECT_EQ(content().typingModeButton()->toolTip(),
              QStringLiteral("Overwrite mode — typing replaces the character ahead"));

    content().readOnlyButton()->click();
    EXPECT_TRUE(document.isReadOnly());
    EXPECT_EQ(shown().readOnly, QStringLiteral("Read-only"));
    EXPECT_EQ(content().readOnlyButton()->toolTip(), QStringLiteral("This file is read-only — click to edit it anyway"));
    // The flag sits on the document, so both panes' editors must follow it, not just the active
    // one.
    EXPECT_FALSE(textView(document, 0).isEditable());
    EXPECT_FALSE(textView(document, 1).isEditable());
    EXPECT_NE(content().readOnlyButton()->palette().color(QPalette::ButtonText),
              content().lengthLabel()->palette().color(QPalette::WindowText));

    content().readOnlyButton()->click();
    EXPECT_EQ(shown().readOnly, QStringLiteral("Read-write"));
    EXPECT_TRUE(textView(document, 0).isEditable());
    EXPECT_TRUE(textView(document, 1).isEditable());
}

} // namespace
