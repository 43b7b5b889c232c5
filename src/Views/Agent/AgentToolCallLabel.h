#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// The line of one tool call: the tool's title in medium weight, then two spaces and the summary
// of its input in regular weight, one text that wraps through both and is cut at the end of its
// second line. Not selectable.
class AgentToolCallLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumLines = 2;

    AgentToolCallLabel(const QString &title, const QString &summary, const QFont &font, const QColor &colour,
                       QWidget *parent = nullptr);

    // The whole text, before any cut.
    QString text() const { return m_title + m_summary; }
    // The text as drawn at `width`: at most two lines, the last cut with an ellipsis.
    QStringList drawnLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    QList<Line> lines(int width) const;
    QFont titleFont() const;

    QString m_title;
    QString m_summary;
    QFont m_font;
    QColor m_colour;
};
