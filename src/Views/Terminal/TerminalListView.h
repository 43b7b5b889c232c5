#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;
class TerminalListRow;
class Workspace;

// The column at the right of the terminal panel: every terminal of the window, group by group in
// the order of the split groups, under a header with New Terminal and "Hide this list". A
// terminal dropped below the rows becomes the last group.
class TerminalListView : public QWidget {
    Q_OBJECT

public:
    static constexpr int dropAreaHeight = 40;

    explicit TerminalListView(Workspace &workspace, QWidget *parent = nullptr);

    QList<TerminalListRow *> rows() const { return m_rows; }
    // A drop of `strings` on the area below the rows; false when refused.
    bool dropStringsBelowRows(const QStringList &strings);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    void refresh();
    void rebuildRows();

    Workspace &m_workspace;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_rowsLayout;
    QWidget *m_dropArea;
    QList<TerminalListRow *> m_rows;
    // The groups the rows were made for; other changes only refresh the rows' marks.
    QList<QList<QUuid>> m_listed;
    bool m_stale = true;
};
