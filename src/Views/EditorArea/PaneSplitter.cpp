/*
 * Arranges editor panes beside or above each other and holds the two colours that its dividers
 * read back whenever they paint.
 */
#include "Views/EditorArea/PaneSplitter.h"

#include "Views/EditorArea/PaneSplitterHandle.h"

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
    setHandleWidth(handleBand);
    setOpaqueResize(true);
}

void PaneSplitter::setColours(const QColor &background, const QColor &line)
{
    if (m_background == background && m_line == line)
        return;
    m_background = background;
    m_line = line;
    for (int index = 0; index < count(); ++index)
        handle(index)->update();
}

void PaneSplitter::divideEvenly()
{
    // Qt scales these as weights to the room there is, so two panes get half each.
    setSizes(QList<int>(count(), 1000));
}

QSplitterHandle *PaneSplitter::createHandle()
{
    return new PaneSplitterHandle(orientation(), this);
}
