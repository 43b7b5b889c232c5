#pragma once

#include "Core/Agent/AgentBlock.h"
#include "Core/Agent/AgentMarkdown.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class PreviewBlockView;
class PreviewTextLabel;
class QToolButton;
class QVBoxLayout;

// One block of an agent's reply: text read as Markdown into preview blocks, thinking as faint
// italic text, a tool call as a short line, a tool result as a closed "Result" or "Failed" row
// that opens onto the whole output. Read-only apart from selecting text and opening a result.
class BlockView : public QWidget {
    Q_OBJECT

public:
    explicit BlockView(const AgentBlock &block, QWidget *parent = nullptr);

    const AgentBlock &block() const { return m_block; }
    // The block as it has grown: the views of reply text that read the same are kept.
    void setBlock(const AgentBlock &block);

    // Whether a tool result is open; every new view starts closed.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The views of reply text, one per Markdown block.
    const QList<PreviewBlockView *> &nodeViews() const { return m_nodeViews; }
    // The text shown for thinking and an opened result; null for the other kinds.
    PreviewTextLabel *textLabel() const { return m_label; }
    // The row that opens a result; null for the other kinds.
    QToolButton *disclosure() const { return m_disclosure; }

signals:
    // A link to an existing file was clicked in reply text, for the window to open.
    void fileLinkActivated(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void clear();
    void updateReplyText();
    // The boxes of views that the nodes they held have all left, from the end of the column.
    static void dropEmptyBatches(QVBoxLayout &column);
    static inline const QString batchName = QStringLiteral("replyNodes");
    // Views of reply text a box takes one at a time: few enough that a change lays out little,
    // many enough that the column of boxes stays short.
    static constexpr int batchSize = 24;
    void addThinking();
    void addToolUse();
    void addToolResult();
    void showExpansion();

    AgentBlock m_block;
    AgentMarkdown m_markdown;
    QList<PreviewBlockView *> m_nodeViews;
    PreviewTextLabel *m_label = nullptr;
    QToolButton *m_disclosure = nullptr;
    QToolButton *m_arrow = nullptr;
    bool m_expanded = false;
    bool m_dark = false;
};
