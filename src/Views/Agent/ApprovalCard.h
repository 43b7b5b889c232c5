#pragma once

#include "Core/Agent/AgentApprovalRequest.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class TerminalElidedLabel;

// The agent's question whether a tool may run, on a faint orange band above the composer:
// "Allow <tool>?", the file or tab it names, the edit it would make as coloured diff lines (or
// a summary of its input), and "Allow" and "Deny". An edit longer than the box's first rows
// says how many rows are left and lists them all on "Show All", so nothing of it is allowed
// unseen. The card changes nothing itself: its answers are the actions it was given.
class ApprovalCard : public QWidget {
    Q_OBJECT

public:
    ApprovalCard(const AgentApprovalRequest &request, std::function<void()> approve, std::function<void()> deny,
                 QWidget *parent = nullptr);

    const AgentApprovalRequest &request() const { return m_request; }
    // The tool's name as asked about: without the editor's own prefix at its start.
    static QString shownToolName(const QString &toolName);
    // The diff lines of a patch, each its one-character prefix and text, and the colour role
    // of each; `limit` rows at most (a changed row gives two lines).
    enum class LineColour { clear, red, green };
    struct PatchLine {
        QString text;
        LineColour colour = LineColour::clear;
        bool operator==(const PatchLine &) const = default;
    };
    static QList<PatchLine> patchLines(const QString &patch, qsizetype limit, qsizetype *rowCount = nullptr);

    static constexpr qsizetype shownRows = 60;
    static constexpr int patchBoxHeight = 220;

    QLabel *question() const { return m_question; }
    // The target line, the summary, the patch box's lines; null or empty when not shown.
    TerminalElidedLabel *target() const { return m_target; }
    QLabel *summary() const { return m_summary; }
    QList<PatchLine> shownLines() const { return m_lines; }
    QScrollArea *patchBox() const { return m_box; }
    // "… N more rows" and "Show All", while the edit has rows beyond the first ones.
    QLabel *moreRows() const { return m_more; }
    QPushButton *showAll() const { return m_showAll; }
    QPushButton *allowButton() const { return m_allow; }
    QPushButton *denyButton() const { return m_deny; }

    // Runs the allow action: what Return in the panel does.
    void allow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makePatchView(const QString &patch);
    void showLines(qsizetype limit);

    AgentApprovalRequest m_request;
    std::function<void()> m_approveAction;
    std::function<void()> m_denyAction;
    QLabel *m_question = nullptr;
    TerminalElidedLabel *m_target = nullptr;
    QLabel *m_summary = nullptr;
    QScrollArea *m_box = nullptr;
    QWidget *m_linesView = nullptr;
    QLabel *m_more = nullptr;
    QPushButton *m_showAll = nullptr;
    QPushButton *m_allow = nullptr;
    QPushButton *m_deny = nullptr;
    QList<PatchLine> m_lines;
};
