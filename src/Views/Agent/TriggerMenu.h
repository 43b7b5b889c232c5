#pragma once

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <array>

class AgentTriggers;
class QMenu;

// The bolt in the agent panel's header: a menu of when the agent starts a turn by itself
// (after a save, after an open, on a timer), whether it starts with the window, and what it
// may do in this window. The bolt is filled and in the accent colour while some turn starts by
// itself; a small accent dot marks a window that only starts the agent when it opens. The menu
// keeps nothing itself: every item reads and writes the window's triggers.
class TriggerMenu : public QToolButton {
    Q_OBJECT

public:
    explicit TriggerMenu(AgentTriggers &triggers, QWidget *parent = nullptr);

    static constexpr std::array<int, 5> timerChoices = {5, 10, 15, 30, 60};
    static constexpr int glyphSize = 14;

    // Whether a turn starts by itself: after saves, after opens, or on a timer.
    bool anyTriggerOn() const;
    bool showsDot() const;
    QString symbol() const;
    QColor tintColour() const;
    QMenu *itemsMenu() const { return m_menu; }
    // Fills the menu from the current values; done each time it is about to show.
    void rebuildMenu();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<AgentTriggers> m_triggers;
    QMenu *m_menu;
};
