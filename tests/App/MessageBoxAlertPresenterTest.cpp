/*
 * Opens real message boxes through the alert presenter and checks their title, texts, colours and
 * the answer they return. Presenting blocks until the box is closed, so a polling timer, running
 * in the box's own event loop, copies what it shows into a record and then cancels it. The tests
 * compare that record with the alert they passed in or with the appearance they set.
 */
#include "App/MessageBoxAlertPresenter.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Editor/FreshSettingsTest.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// What a message box showed while it was open.
struct ShownBox {
    QString text;
    QString informativeText;
    QString windowTitle;
    QColor window;
    QColor windowText;
    // The colour of the label that holds the text.
    QColor labelText;
};

class MessageBoxAlertPresenterTest : public FreshSettingsTest {
protected:
    void TearDown() override
    {
        // The appearance is a shared setting that one test changes, so it goes back to following
        // the system before the base class tears down.
        AppSettings::shared().setAppearance(AppearanceMode::system);
        FreshSettingsTest::TearDown();
    }

    // Runs `ask` (which opens a box and waits for it), notes the box it opens and closes it
    // with its cancelling button.
    static ShownBox shownWhile(const std::function<void()> &ask)
    {
        ShownBox shown;
        QTimer poll;
        poll.setInterval(10);
        // Nothing after the call to ask can run while the box is open, so the timer must be
        // started first. It fires every 10 milliseconds inside the box's event loop.
        QObject::connect(&poll, &QTimer::timeout, [&shown, &poll] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The box may not be up yet, or not yet visible, in which case the next tick tries
            // again.
            if (!box || !box->isVisible())
                return;
            // Stopped before the box is closed, so a later tick cannot overwrite the record.
            poll.stop();
            // This is the object name Qt gives the label with the main text. If no such label is
            // found, the colour stays invalid, which the appearance test checks for.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            shown = {box->text(), box->informativeText(), box->windowTitle(), box->palette().color(QPalette::Window),
                     box->palette().color(QPalette::WindowText),
                     label ? label->palette().color(label->foregroundRole()) : QColor()};
            box->reject();
        });
        poll.start();
        ask();
        return shown;
    }
};

TEST_F(MessageBoxAlertPresenterTest, AnErrorSaysItsMessageUnderTheProgramsTitle)
{
    MessageBoxAlertPresenter presenter;
    WindowAlertPresenter alerts;
    alerts.setWindowPresenter(&presenter);
    const ShownBox shown = shownWhile([&alerts] { alerts.presentError(QStringLiteral("Could not save “a.txt”.")); });
    EXPECT_EQ(shown.windowTitle, QStringLiteral("Halvenor"));
    EXPECT_EQ(shown.text, QStringLiteral("Could not save “a.txt”."));
    // The program's name belongs in the window title and must not be repeated in front of the
    // message.
    EXPECT_FALSE(shown.text.startsWith(QStringLiteral("Halvenor")));
    EXPECT_TRUE(shown.informativeText.isEmpty());
}

TEST_F(MessageBoxAlertPresenterTest, AQuestionKeepsItsTextAndDetailUnderTheProgramsTitle)
{
    MessageBoxAlertPresenter presenter;
    const Alert question{Alert::Style::warning, QStringLiteral("Move “a.txt” to Trash?"),
                         QStringLiteral("You can restore it from the Trash."),
                         {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}};
    // The answer is the index of the chosen button. "Cancel" is second, so cancelling gives 1, and
    // -1 would mean that no answer came back.
    int answer = -1;
    const ShownBox shown = shownWhile([&] { answer = presenter.present(question); });
    EXPECT_EQ(answer, 1) << "closing the box cancels";
    EXPECT_EQ(shown.windowTitle, QStringLiteral("Halvenor"));
    EXPECT_EQ(shown.text, question.messageText);
    EXPECT_EQ(shown.informativeText, question.informativeText);
}

TEST_F(MessageBoxAlertPresenterTest, AlertsFollowTheApplicationsAppearance)
{
    MessageBoxAlertPresenter presenter;
    const Alert report{Alert::Style::informational, QStringLiteral("No differences."), {}, {QStringLiteral("OK")}};
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        const bool dark = mode == AppearanceMode::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        AppSettings::shared().setAppearance(mode);
        const ShownBox shown = shownWhile([&] { presenter.present(report); });
        // Lightness runs from 0 to 255, so 128 is the midpoint. Comparing with the flag tests both
        // directions: dark needs a window below it, light one at or above it.
        EXPECT_EQ(shown.window.lightness() < 128, dark) << shown.window.name().toStdString();
        EXPECT_EQ(shown.windowText.lightness() > shown.window.lightness(), dark);
        ASSERT_TRUE(shown.labelText.isValid());
        // The label is checked apart from the box, since a label can have a palette of its own and
        // stay unreadable on a correctly coloured window.
        EXPECT_EQ(shown.labelText.lightness() > shown.window.lightness(), dark) << shown.labelText.name().toStdString();
    }
}

} // namespace
