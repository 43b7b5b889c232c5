#pragma once

#include "Views/Agent/AgentPanelView.h"

#include "support/EventWaits.h"

#include "../../Core/Agent/ConversationFixture.h"

#include <QApplication>
#include <QTest>

// The agent panel over a window's conversation with the fake agent, shown offscreen in a
// window of its own, with the window's actions counted.
class AgentPanelFixture : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        makePanel();
    }
    void TearDown() override
    {
        panel.reset();
        ConversationFixture::TearDown();
    }
    void makePanel()
    {
        AgentPanelView::Actions actions;
        actions.toggleAgent = [this] { ++toggles; };
        actions.signIn = [this] { ++signIns; };
        actions.openFile = [this](const QUrl &url) { opened << url; };
        actions.preferredTrust = [this] { return preferred; };
        panel = std::make_unique<AgentPanelView>(*conversation, actions);
        panel->resize(380, 640);
        panel->show();
    }
    // Until the panel's next refresh has run.
    void settle()
    {
        QTest::qWait(0);
        // A refresh waits at most a frame after the one before it, and long text a few turns.
        ASSERT_TRUE(QTest::qWaitFor([this] { return panel->isCaughtUp(); }, EventWaits::deadlineMs));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AgentPanelView> panel;
    int toggles = 0;
    int signIns = 0;
    QList<QUrl> opened;
    AgentTrust preferred = AgentTrust::readOnly;
};
