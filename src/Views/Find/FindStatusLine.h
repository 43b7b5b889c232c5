#pragma once

#include <QWidget>

class QLabel;

// The status line of a find view: the find commands' last report, word-wrapped over at most
// `lines` lines, in the quieter colour. Its height is that of `lines` lines whatever it says,
// and it lays its label out itself, so a new report (a search in files tells its progress many
// times a second) repaints the line without laying out the window around it. A report too long
// for the lines it has shows whole in the tooltip. Main thread only.
class FindStatusLine : public QWidget {
    Q_OBJECT

public:
    FindStatusLine(int lines, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QString text() const;
    void setText(const QString &text);
    // A smaller font for the report; the line's height follows it.
    void setTextFont(const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int linesHeight() const;
    void explainWhenCut();

    const int m_lines;
    QLabel *m_label;
};
