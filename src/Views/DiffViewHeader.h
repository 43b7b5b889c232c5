#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// The bar above a diff whose plug-in takes merges: up and down through the change blocks,
// "Difference N of M", and the two merges of the current block.
class DiffViewHeader : public QWidget {
    Q_OBJECT

public:
    explicit DiffViewHeader(QWidget *parent = nullptr);

    // `current` counts from 0; the buttons that would leave the blocks are disabled.
    void setPosition(qsizetype current, qsizetype blockCount);
    // Colours from the theme in force.
    void applySettings();

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }
    QPushButton *takeRightButton() const { return m_takeRight; }
    QPushButton *takeLeftButton() const { return m_takeLeft; }
    QString positionText() const;

signals:
    void upRequested();
    void downRequested();
    // "left": the left file takes the right file's version; "right": the reverse.
    void mergeRequested(const QString &direction);

private:
    QToolButton *m_up;
    QToolButton *m_down;
    QLabel *m_position;
    QPushButton *m_takeRight;
    QPushButton *m_takeLeft;
};
