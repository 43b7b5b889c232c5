#pragma once

#include <QList>
#include <QVBoxLayout>

// A column of reply views that remembers its height for every width it was asked about until
// something in it changes. Qt's box keeps only the last width, and the layouts above a streamed
// reply ask at more than one, so each pass would measure every view of the reply again.
class AgentReplyColumn : public QVBoxLayout {
public:
    explicit AgentReplyColumn(QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void invalidate() override;

private:
    struct Measure {
        int width = 0;
        int height = 0;
        int minimumHeight = 0;
    };
    const Measure &measure(int width) const;

    mutable QList<Measure> m_measures;
};
