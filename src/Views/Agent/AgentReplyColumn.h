#pragma once

#include <QList>
#include <QWidget>

// The views of a reply's text, one per Markdown block, top to bottom with a fixed space between
// them, as wide as the column. It places them itself rather than through a layout, and keeps
// each view's height for the widths it was asked about, so that a streamed reply, whose last
// views change while the ones above stay, costs what changed: only a view that asked to be
// measured again is measured, only the views below a changed height move, and the column asks
// the layouts above it for room only when its own height changes. A Qt box would measure and
// place every view of the reply on each change, and showing a view in it lays out every
// ancestor again.
class AgentReplyColumn : public QWidget {
public:
    explicit AgentReplyColumn(int spacing, QWidget *parent = nullptr);

    qsizetype count() const { return m_views.size(); }
    QWidget *view(qsizetype index) const { return m_views.at(index).widget; }
    // Deletes the views from `index` on.
    void removeFrom(qsizetype index);
    // Takes `view`, shows it below the others and measures it.
    void append(QWidget *view);
    // After views were removed or appended: asks the layouts above for room when the column's
    // height changed.
    void settle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry {
        QWidget *widget = nullptr;
        int minimumWidth = 0;
        QSize hint;
    };
    // The heights of every view at one width, and their sum.
    struct Measure {
        int width = 0;
        QList<int> heights;
        qint64 sum = 0;
    };

    static int heightAt(const QWidget &view, int width);
    // The measure at `width`, every view measured there if it was not yet.
    Measure &measureAt(int width) const;
    int totalOf(const Measure &measure) const;
    // Measures the views from `index` on again at every remembered width; the first index
    // whose height changed at the current width, or -1.
    qsizetype remeasure(qsizetype index, qsizetype end);
    // Places the views from `first` down at the current width.
    void place(qsizetype first);
    QList<int> totals() const;
    // The heights at the remembered widths when the layouts above were last told.
    QList<int> m_reported;

    QList<Entry> m_views;
    mutable QList<Measure> m_measures;
    int m_spacing;
    // Views that asked to be measured again, from this index on; count() when none did.
    qsizetype m_staleFrom = 0;
};
