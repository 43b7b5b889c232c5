#pragma once

#include "Core/Agent/AgentMessage.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>

#include <optional>

class MessageView;
class QPropertyAnimation;
class QVBoxLayout;

// The conversation's messages, oldest first, in a scrolling column. Rows are made from the end
// backwards, only as far as the visible area and a screen more reach; scrolling towards the top
// makes the earlier ones, keeping in place what is on show. So a long transcript costs what
// shows of it. It opens at the newest message, follows every new message with an animated
// scroll to the end, and streamed text into the last one without animation.
class AgentTranscriptView : public QScrollArea {
    Q_OBJECT

public:
    explicit AgentTranscriptView(QWidget *placeholder, QWidget *parent = nullptr);

    // The messages as they are now: rows of messages that are still there are kept and told of
    // their new values.
    void showMessages(const QList<AgentMessage> &messages);

    // The rows made so far, oldest first; they stand for the last messages.
    const QList<MessageView *> &rows() const { return m_rows; }
    // Whether the end of the list is in view (or is being scrolled to).
    bool isAtEnd() const;
    bool isScrollingToEnd() const { return m_followingEnd; }
    // Whether reply text that arrived is still to be shown, on the next turns.
    bool isBuilding() const;

    // The sum of the lengths of the texts of the last message's blocks: when it changes, text
    // has streamed in.
    static qsizetype streamingLength(const QList<AgentMessage> &messages);

signals:
    void fileLinkActivated(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MessageView *makeRow(const AgentMessage &message);
    void rebuildAll();
    // Makes earlier rows while the made ones fill less than the visible area and a screen more,
    // or while the top is near; keeps what is shown where it was.
    void fillUpwards();
    void scrollToEnd(bool animated);
    void rangeChanged(int maximum);

    QList<AgentMessage> m_messages;
    QList<MessageView *> m_rows;
    // The index in `m_messages` of the first row made.
    qsizetype m_firstMade = 0;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_placeholder;
    QPropertyAnimation *m_animation;
    // Until the person scrolls, growth of the list keeps the end in view.
    bool m_followingEnd = false;
    // While rows are made above what the person reads: how far from the end it stays.
    std::optional<int> m_keptFromEnd;
    bool m_filling = false;
    bool m_wasShown = false;
};
