#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"

#include <QColor>
#include <QFont>
#include <QUrl>
#include <QWidget>

// One preview block drawn as widgets: headings, paragraphs and list items as selectable text,
// code and tables with their copy buttons, quotes behind a bar, rules and figures. The agent
// panel draws each block of a reply with one. Inside a quote, text that would be in the
// foreground is in `ordinary` (the secondary colour); links keep the accent and code blocks the
// foreground.
class PreviewBlockView : public QWidget {
    Q_OBJECT

public:
    PreviewBlockView(const PreviewNode &node, const PreviewStyle &style, QWidget *parent = nullptr);
    PreviewBlockView(const PreviewNode &node, const PreviewStyle &style, const QColor &ordinary,
                     QWidget *parent = nullptr);

    const PreviewNode &node() const { return m_node; }

    // The system font at `size` points, the font of body text, list markers and table cells.
    static QFont systemFont(qreal size);

signals:
    // A link to an existing file was clicked, for the window to open; web and mail links have
    // gone to the desktop already, and any other link does nothing.
    void fileLinkActivated(const QUrl &url);

private:
    void build(const PreviewStyle &style, const QColor &ordinary);
    void addHeading(const PreviewStyle &style, const QColor &ordinary);
    void addParagraph(const PreviewStyle &style, const QColor &ordinary);
    void addQuote(const PreviewStyle &style);
    void addList(const PreviewStyle &style, const QColor &ordinary);
    void addRule(const PreviewStyle &style);
    void connectLinks();

    PreviewNode m_node;
};
