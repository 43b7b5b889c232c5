#pragma once

#include "Core/Agent/AgentMessage.h"
#include "Views/Agent/BlockView.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class PreviewTextLabel;

// One message of the agent's conversation: the user's own as a tinted bubble (under the note of
// why a self-started turn began), a notice as a grey line with an information symbol, a reply
// as a column of its blocks. Everything hugs the leading edge; no date or identifier shows.
class MessageView : public QWidget {
    Q_OBJECT

public:
    // Reply text shows as `building` says; what a reply grows by later, in turns.
    explicit MessageView(const AgentMessage &message, BlockView::Building building = BlockView::Building::whole,
                         QWidget *parent = nullptr);

    const AgentMessage &message() const { return m_message; }
    // The message as it has changed, typically a reply growing: the views of blocks that are
    // still there are kept, with a result's open state, and told of their new values.
    void setMessage(const AgentMessage &message);

    // The views of a reply's blocks, in order.
    const QList<BlockView *> &blockViews() const { return m_blockViews; }
    // Whether reply text that arrived is still to be shown, on the next turns.
    bool isBuilding() const;
    // The user's bubble text or the notice's text; null for a reply.
    PreviewTextLabel *textLabel() const { return m_label; }
    // The trigger note's text; null when none shows.
    PreviewTextLabel *noteLabel() const { return m_note; }

    // The blocks of a reply that are drawn: all but thinking of nothing but white space.
    static QList<AgentBlock> retainedBlocks(const QList<AgentBlock> &blocks);

signals:
    // A link to an existing file was clicked in reply text, for the window to open.
    void fileLinkActivated(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void clear();
    void addUser();
    void addNotice();
    void updateReply();

    AgentMessage m_message;
    // For the views of blocks made from now on.
    BlockView::Building m_building;
    QList<BlockView *> m_blockViews;
    PreviewTextLabel *m_label = nullptr;
    PreviewTextLabel *m_note = nullptr;
};
