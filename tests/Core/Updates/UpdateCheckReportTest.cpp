/*
 * Checks what a person is told after asking for an update check. UpdateCheckReport::present() runs
 * against the fixture's checker and local server, while ReportAlerts stands in for the window: it
 * records each alert and returns a scripted button. The tests then compare the alerts and count
 * the manifest requests, which shows whether a check was started, shared or skipped.
 */
#include "UpdateCheckerFixture.h"

#include "Core/Updates/UpdateCheckReport.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int reportPatience = 120'000;

// Notes every alert and answers with the next of `answers` (the last button once they run out).
class ReportAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        // The alert is recorded first, then `seen` runs, then the answer is taken, so `seen` can
        // still change the site before the answer takes effect. With no answers left, two buttons
        // give index 1 and a single one gives 0.
        shown << alert;
        if (seen)
            seen();
        return answers.isEmpty() ? int(alert.buttons.size()) - 1 : answers.takeFirst();
    }
    QList<Alert> shown;
    QList<int> answers;
    // What the person does while the alert is up.
    std::function<void()> seen;
};

class UpdateCheckReportTest : public UpdateCheckerFixture {
protected:
    const QByteArray archive = ReleaseSigner::archive(4096);
    // The checker is reset in TearDown(), before this member is destroyed.
    ReportAlerts alerts;

    void awaitAlerts(qsizetype count)
    {
        // Waiting for isAsking() to turn false lets the report finish with the last answer as
        // well. More alerts than `count` also end the wait, so tests that care check the exact
        // number afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.shown.size() >= count && !UpdateCheckReport::isAsking(); }, reportPatience));
    }
};

struct ReportCase {
    const char *name;
    // The version the site offers; none answers 404.
    const char *published;
    Alert expected;
};

class UpdateCheckReportAnswers : public UpdateCheckReportTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(UpdateCheckReportAnswers, aForcedCheckIsToldInAnAlertWithItsNextStep)
{
    // Without a version nothing is published, and the server answers 404.
    if (GetParam().published)
        publish(QString::fromLatin1(GetParam().published), archive);
    make();
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(1);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first(), GetParam().expected);
    // The scripted answer is the last button, OK or Later, so no second check may follow.
    EXPECT_EQ(requestsFor(manifestPath), 1);
}

Alert reportAlert(Alert::Style style, const char *title, const char *text, QStringList buttons)
{
    return {style, QString::fromUtf8(title), QString::fromUtf8(text), std::move(buttons), 0};
}

// The fixture runs as version 2.1, so 2.1 counts as up to date and 2.2 as newer. The archive's
// 4096 bytes appear as 4 KB.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateCheckReportAnswers,
    ::testing::Values(
        ReportCase {"upToDate", "2.1",
                    reportAlert(Alert::Style::informational, "Halvenor is up to date", "Version 2.1 is the newest release.", {u"OK"_qs})},
        ReportCase {"available", "2.2",
                    reportAlert(Alert::Style::informational, "Halvenor 2.2 is available",
                          "You have version 2.1. The download is 4 KB.", {u"Download"_qs, u"Later"_qs})},
        ReportCase {"failed", nullptr,
                    reportAlert(Alert::Style::warning, "Could not check for updates",
                          "The release manifest did not come from localhost.", {u"Try Again"_qs, u"Later"_qs})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateCheckReportTest, whileADownloadRunsItSaysBusyAtOnceAndAsksNothing)
{
    publish(u"2.2"_qs, archive);
    // Replaces the published archive with a route that gives no response, so the download is still
    // under way when the report is asked for.
    routes[archivePath] = [](const LocalTlsServer::Request &) { return std::nullopt; };
    // The manifest is handed over directly, which is why the count of manifest requests can stay
    // at 0.
    make().fetch(manifestOf(u"2.2"_qs, archive));
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(1);
    EXPECT_EQ(alerts.shown.first(), reportAlert(Alert::Style::informational, "An update is already under way",
                                          "The update item in the Help menu shows how far it has got.", {u"OK"_qs}));
    EXPECT_EQ(requestsFor(manifestPath), 0);
}

TEST_F(UpdateCheckReportTest, twoQuickRequestsShowOneAlert)
{
    publish(u"2.2"_qs, archive);
    make();
    UpdateCheckReport::present(*checker, &alerts);
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(1);
    // Lets pending events run, so that a second alert waiting in the queue would be counted.
    QTest::qWait(0);
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(requestsFor(manifestPath), 1);
}

TEST_F(UpdateCheckReportTest, tryAgainRunsANewCheckAndDownloadFetchesTheRelease)
{
    make();
    // Button 0 is Try Again in the first alert and Download in the second.
    alerts.answers = {0, 0};
    // The site comes back while the failure is shown.
    alerts.seen = [this] { publish(u"2.2"_qs, archive); };
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(2);
    EXPECT_EQ(alerts.shown[0].messageText, u"Could not check for updates"_qs);
    EXPECT_EQ(alerts.shown[1].messageText, u"Halvenor 2.2 is available"_qs);
    // One request for the check that failed and one for the repeat.
    EXPECT_EQ(requestsFor(manifestPath), 2);
    awaitDownload();
    EXPECT_EQ(checker->state().kind, UpdateState::ready) << checker->state().message.toStdString();
}

TEST_F(UpdateCheckReportTest, itAwaitsTheAutomaticCheckAlreadyRunningInsteadOfAskingAgain)
{
    publish(u"2.2"_qs, archive);
    make().refreshIfStale(false);
    // Makes sure the automatic check is still running, as otherwise the report would not be
    // joining it.
    ASSERT_TRUE(checker->isChecking());
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(1);
    EXPECT_EQ(alerts.shown.first().messageText, u"Halvenor 2.2 is available"_qs);
    EXPECT_EQ(requestsFor(manifestPath), 1);
}

TEST_F(UpdateCheckReportTest, theStoreEditionSaysItsPackagesKeepItCurrent)
{
    AppUpdateChecker::Options store = options();
    // An edition that does not update itself must answer without asking the site, hence the 0
    // requests below.
    store.updatesItself = false;
    make(store);
    UpdateCheckReport::present(*checker, &alerts);
    awaitAlerts(1);
    EXPECT_EQ(alerts.shown.first().informativeText, u"Your package manager keeps this edition up to date."_qs);
    EXPECT_EQ(alerts.shown.first().buttons, QStringList {u"OK"_qs});
    EXPECT_EQ(requestsFor(manifestPath), 0);
}

} // namespace
