/*
 * Checks when a panel's input field sends its text: changes once typing has paused for 600 ms,
 * submits at once. The view gets a clock that the tests advance by hand, so no test waits for the
 * delay in real time. Both handlers record "id=value" in lists, which show the order and number of
 * messages. Call make() first, since it builds the view and sets the clock pointer that type()
 * uses.
 */
#include "Views/Plugins/PanelFieldView.h"

#include "Views/Plugins/PanelNodeActions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A clock the test moves: work runs when its time has come, not before.
class ManualClock : public PanelFieldClock {
public:
    // The clock keeps a reference to the test's time, so that variable must outlive it.
    explicit ManualClock(qint64 &now) : m_now(now) {}
    // There is room for one piece of work: a new start replaces the waiting work and its due time,
    // which is how each key can put the change off.
    void start(int ms, std::function<void()> work) override
    {
        m_due = m_now + ms;
        m_work = std::move(work);
    }
    // The due time may stay as it was, because advance() looks at it only while there is work.
    void stop() override { m_work = {}; }
    // Lets `ms` pass, running what comes due.
    void advance(qint64 ms)
    {
        m_now += ms;
        // The work is taken out before it runs. It therefore runs once, and a start() made from
        // inside it is not wiped out afterwards.
        if (m_work && m_now >= m_due)
            std::exchange(m_work, {})();
    }

private:
    qint64 &m_now;
    qint64 m_due = 0;
    std::function<void()> m_work;
};

class PanelFieldViewTest : public ::testing::Test {
protected:
    // What the view sends as it goes must still have somewhere to go.
    void TearDown() override { view.reset(); }
    void make(const PanelField &field, bool listens = true)
    {
        actions.submit = [this](const QString &id, const QString &value) { submits << id + u'=' + value; };
        // With listens false the change handler stays empty, which stands for a panel that does
        // not ask for changes.
        if (listens)
            actions.change = [this](const QString &id, const QString &value) { changes << id + u'=' + value; };
        auto owned = std::make_unique<ManualClock>(now);
        // The pointer is taken before ownership moves to the view, so it is valid only as long as
        // the view lives.
        clock = owned.get();
        view = std::make_unique<PanelFieldView>(5, actions, std::move(owned));
        view->present(PanelNode{field});
        view->resize(300, 120);
        view->show();
    }
    void type(const QString &keys)
    {
        for (QChar key : keys) {
            QTest::keyClicks(view->lineEdit(), QString(key));
            // Time passes after every key, the last one included, so 100 ms of the delay are
            // already gone when type() returns.
            clock->advance(100);
        }
    }
    static PanelField field(const QString &value = QString())
    {
        PanelField made;
        made.id = QStringLiteral("msg");
        made.value = value;
        return made;
    }

    qint64 now = 0;
    PanelNodeActions actions;
    ManualClock *clock = nullptr;
    // Members are destroyed in reverse order, so without the reset in TearDown() this view would
    // outlive the two lists below that its handlers write to.
    std::unique_ptr<PanelFieldView> view;
    QStringList submits;
    QStringList changes;
};

TEST_F(PanelFieldViewTest, quickTypingSendsOneChangeAfterTheLastKey)
{
    make(field());
    type(QStringLiteral("abc"));
    EXPECT_TRUE(changes.isEmpty());
    // The 100 ms from type() and these 499 make 599, one short of the delay.
    clock->advance(499);
    EXPECT_TRUE(changes.isEmpty()) << "0.6 s after the last key, not before";
    clock->advance(1);
    EXPECT_EQ(changes, QStringList{QStringLiteral("msg=abc")});

    // A pause between two letters sends both steps.
    type(QStringLiteral("d"));
    clock->advance(1000);
    type(QStringLiteral("e"));
    clock->advance(1000);
    EXPECT_EQ(changes, (QStringList{"msg=abc", "msg=abcd", "msg=abcde"}));
}

TEST_F(PanelFieldViewTest, returnSubmitsTheTextAsTypedButOnlyWhenThereIsMoreThanSpace)
{
    make(field());
    EXPECT_EQ(view->submitButton()->text(), QStringLiteral("Submit"));
    type(QStringLiteral("   "));
    EXPECT_FALSE(view->canSubmit());
    EXPECT_FALSE(view->submitButton()->isEnabled());
    QTest::keyClick(view->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(submits.isEmpty());

    type(QStringLiteral("x "));
    QTest::keyClick(view->lineEdit(), Qt::Key_Return);
    // The spaces decide only whether submitting is allowed; the value sent is not trimmed.
    EXPECT_EQ(submits, QStringList{QStringLiteral("msg=   x ")});
    QTest::keyClick(view->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    view->submitButton()->click();
    EXPECT_EQ(submits.size(), 3) << "Return, Ctrl+Return and the button each submit";
}

TEST_F(PanelFieldViewTest, withoutAChangeHandlerNoChangeIsEverSent)
{
    make(field(), false);
    type(QStringLiteral("abc"));
    clock->advance(5000);
    // Hiding is a moment at which a change would be sent even with no delay running.
    view->hide();
    EXPECT_TRUE(changes.isEmpty());
    view->show();
    QTest::keyClick(view->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submits, QStringList{QStringLiteral("msg=abc")});
}

TEST_F(PanelFieldViewTest, aRenderedValueReplacesTheTextOnlyWhenItChanged)
{
    make(field(QStringLiteral("start")));
    EXPECT_EQ(view->text(), QStringLiteral("start"));
    EXPECT_TRUE(changes.isEmpty()) << "taking over the value is no edit";
    type(QStringLiteral("!"));
    // The new value is compared with the one presented last, not with the text in the field.
    // Otherwise any re-render would undo typing.
    view->present(PanelNode{field(QStringLiteral("start"))});
    EXPECT_EQ(view->text(), QStringLiteral("start!")) << "the same value leaves the person's text";
    EXPECT_TRUE(changes.isEmpty());

    // A new value while a change waits: the change goes first, then the text is replaced.
    view->present(PanelNode{field(QString())});
    EXPECT_EQ(changes, QStringList{QStringLiteral("msg=start!")});
    EXPECT_EQ(view->text(), QString());
    clock->advance(5000);
    EXPECT_EQ(changes.size(), 1) << "the flushed change never runs again";
}

TEST_F(PanelFieldViewTest, aDisabledFieldStillSendsChangesButNeverSubmits)
{
    PanelField disabled = field();
    disabled.isEnabled = false;
    make(disabled);
    type(QStringLiteral("ok"));
    clock->advance(600);
    QTest::keyClick(view->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(changes, QStringList{QStringLiteral("msg=ok")});
    EXPECT_TRUE(submits.isEmpty());
    EXPECT_FALSE(view->submitButton()->isEnabled());
}

TEST_F(PanelFieldViewTest, disappearingSendsTheLastChangeOnceMore)
{
    make(field());
    type(QStringLiteral("a"));
    clock->advance(600);
    // The delay has run out and the change has been sent, yet hiding sends the current text again,
    // so a handler must accept the same value twice.
    view->hide();
    EXPECT_EQ(changes, (QStringList{"msg=a", "msg=a"}));
}

TEST_F(PanelFieldViewTest, aTextBoxKeepsBetweenItsHeightsAndShowsItsPlaceholder)
{
    PanelField box = field();
    box.isMultiline = true;
    box.placeholder = QStringLiteral("<b>Notes</b>");
    box.submitTitle = QStringLiteral("Commit");
    make(box);
    QPlainTextEdit *editor = view->textEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("<b>Notes</b>"));
    EXPECT_EQ(view->submitButton()->text(), QStringLiteral("Commit"));
    EXPECT_EQ(editor->height(), PanelFieldView::shortestEditor);
    // Each repeat ends in a newline, which makes 41 lines with the empty last one, enough to reach
    // the upper limit.
    editor->setPlainText(QString(QStringLiteral("line\n")).repeated(40));
    EXPECT_EQ(editor->height(), PanelFieldView::tallestEditor);
    // The shortcut answers in the field that has the keyboard.
    QApplication::setActiveWindow(view.get());
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(submits.size(), 1);
}

TEST_F(PanelFieldViewTest, aMegabyteValueIsTakenWhole)
{
    // These are 1,048,576 characters, far above the 32,767 that a QLineEdit accepts by default, so
    // a limit left in place would cut the value short.
    const QString large(1 << 20, u'x');
    make(field(large));
    EXPECT_EQ(view->text().size(), large.size());
    EXPECT_TRUE(changes.isEmpty());
}

} // namespace
