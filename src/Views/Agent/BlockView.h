#pragma once

#include "Core/Agent/AgentBlock.h"
#include "Core/Agent/AgentMarkdown.h"

#include <QList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class AgentReplyColumn;
class PreviewBlockView;
class PreviewTextLabel;
class QToolButton;

// One block of an agent's reply: text read as Markdown into preview blocks, thinking as faint
// italic text, a tool call as a short line, a tool result as a closed "Result" or "Failed" row
// that opens onto the whole output. Read-only apart from selecting text and opening a result.
class BlockView : public QWidget {
    Q_OBJECT

public:
    // How reply text shows: whole at once, or, in a panel that must never hold the window up,
    // in turns (see `viewsPerTurn`).
    enum class Building { whole, inTurns };
    explicit BlockView(const AgentBlock &block, Building building = Building::whole, QWidget *parent = nullptr);

    const AgentBlock &block() const { return m_block; }
    // The block as it has grown: the views of reply text that read the same are kept.
    void setBlock(const AgentBlock &block);

    // Whether a tool result is open; every new view starts closed.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The views of reply text, one per Markdown block.
    const QList<PreviewBlockView *> &nodeViews() const { return m_nodeViews; }
    // Whether views of reply text that arrived are still to be made, on the next turns.
    bool isBuilding() const { return m_buildRest.isActive(); }

    // Views of the text a reply grows by made in one turn: at least this many, then while the
    // budget lasts; the rest on the next turns, so that much text arriving at once never holds
    // the window up, while a little still shows at once.
    static constexpr int viewsPerTurn = 8;
    static constexpr int buildBudgetMs = 8;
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
    void updateReplyText(Building building);
    void addThinking();
    void addToolUse();
    void addToolResult();
    void showExpansion();

    AgentBlock m_block;
    AgentMarkdown m_markdown;
    QList<PreviewBlockView *> m_nodeViews;
    // Holds the views of reply text.
    AgentReplyColumn *m_replyColumn = nullptr;
    // A timer rather than a posted call, so that input and repaints go through between turns.
    QTimer m_buildRest;
    PreviewTextLabel *m_label = nullptr;
    QToolButton *m_disclosure = nullptr;
    QToolButton *m_arrow = nullptr;
    bool m_expanded = false;
    bool m_dark = false;
    Building m_building;
};
