/*
 * Exercises the hub that the process shares, both by emitting its signals directly and by posting
 * under a name, which looks up the signal to emit. The hub outlives each test, so what a test
 * connects has to be gone when it returns; a context object and stack-held spies see to that.
 */
#include "Platform/NotificationHub.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(NotificationHubTest, APostReachesAConnectedObserverWithItsObject)
{
    NotificationHub &hub = NotificationHub::shared();
    QObject document;
    QObject *received = nullptr;
    // Declared after the pointer, so it is destroyed first and takes the connection with it before
    // the lambda's reference dangles.
    QObject observer;
    QObject::connect(&hub, &NotificationHub::documentTextChanged, &observer,
                     [&received](QObject *object) { received = object; });

    // Sender and observer live on one thread, so the slot has run by the time the emit returns.
    emit hub.documentTextChanged(&document);

    EXPECT_EQ(received, &document);
}

TEST(NotificationHubTest, PostingByNameEmitsTheMatchingSignal)
{
    NotificationHub &hub = NotificationHub::shared();
    QSignalSpy textChanged(&hub, &NotificationHub::documentTextChanged);
    QSignalSpy focused(&hub, &NotificationHub::editorDidBecomeFirstResponder);
    QSignalSpy caret(&hub, &NotificationHub::pluginCaretDidMove);
    QSignalSpy panels(&hub, &NotificationHub::pluginPanelsNeedRefresh);
    QObject session;

    // Spelled out here and by constant below: both have to find their signal. An unknown name
    // returns false and emits nothing.
    EXPECT_TRUE(hub.post(u"Halvenor.editorDidBecomeFirstResponder", &session));
    EXPECT_TRUE(hub.post(NotificationHub::pluginCaretDidMoveName));
    EXPECT_TRUE(hub.post(NotificationHub::pluginPanelsNeedRefreshName, &session));
    EXPECT_FALSE(hub.post(u"Halvenor.noSuchNotification"));

    EXPECT_EQ(textChanged.count(), 0);
    ASSERT_EQ(focused.count(), 1);
    EXPECT_EQ(focused.at(0).at(0).value<QObject *>(), &session);
    EXPECT_EQ(caret.count(), 1);
    EXPECT_EQ(panels.count(), 1);
}

TEST(NotificationHubTest, NamesAreTheProgramsNotificationNames)
{
    EXPECT_EQ(NotificationHub::documentTextChangedName, QLatin1String("Halvenor.documentTextChanged"));
    EXPECT_EQ(NotificationHub::editorDidBecomeFirstResponderName,
              QLatin1String("Halvenor.editorDidBecomeFirstResponder"));
    EXPECT_EQ(NotificationHub::pluginCaretDidMoveName, QLatin1String("Halvenor.pluginCaretDidMove"));
    EXPECT_EQ(NotificationHub::pluginPanelsNeedRefreshName,
              QLatin1String("Halvenor.pluginPanelsNeedRefresh"));
    EXPECT_EQ(&NotificationHub::shared(), &NotificationHub::shared());
}

} // namespace
