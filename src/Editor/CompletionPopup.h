#pragma once

#include <QFrame>
#include <QStringList>

class QListView;
class QStringListModel;

// The list of completions shown under the word being completed. It never takes the keyboard:
// the text view keeps typing and hands it the keys that move through the list
// (`moveCurrent`), and asks it for the chosen word. A click on an entry chooses it.
class CompletionPopup : public QFrame {
    Q_OBJECT

public:
    // The most entries seen at once; more scroll.
    static constexpr int visibleRows = 10;

    explicit CompletionPopup(QWidget *owner);
    ~CompletionPopup() override;

    // Holds `candidates`, none of them current, sized to show them; `place` shows it.
    void setCandidates(const QStringList &candidates);
    // Shows the list with its top-left corner at `below` (global coordinates), or with its
    // bottom-left corner at `above` when it does not fit below on the screen.
    void place(const QPoint &below, const QPoint &above);
    QStringList candidates() const;
    // The entry chosen with the keys; -1 while none is.
    int currentIndex() const;
    QString currentCandidate() const;
    // Moves the current entry by `rows` (with none current, down starts at the first and up
    // at the last), staying within the list.
    void moveCurrent(int rows);
    // Colours of the list: the editor's background, text and selection.
    void setColors(const QColor &background, const QColor &text, const QColor &selection);

Q_SIGNALS:
    void chosen(const QString &candidate);

private:
    QListView *m_list;
    QStringListModel *m_model;
};
