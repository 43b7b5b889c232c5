/*
 * Lays out the placeholder and sends its input to the workspace. Presses and buttons act on the
 * group at m_groupIndex, while drag events go to m_drop, which holds the same index. Configure
 * must therefore run whenever the pane's position or theme changes, before the user acts on it.
 */
#include "Views/EditorArea/EmptyPaneView.h"

#include "Core/Workspace/Workspace.h"
#include "Views/Tabs/TabGlyphButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The index 0 given to m_drop stands only until the first configure.
EmptyPaneView::EmptyPaneView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_drop(workspace, 0, std::nullopt)
    , m_mark(new TabGlyphButton(TabGlyph::Kind::dashedRectangle, QSize(40, 34), 30, this))
    , m_hint(new QLabel(tr("Drag a tab here"), this))
    , m_newFile(new QPushButton(tr("New File"), this))
    , m_openFile(new QPushButton(tr("Open File…"), this))
{
    setObjectName(QStringLiteral("emptyPane"));
    setAcceptDrops(true);
    m_mark->setHoverBacking(false);
    // Presses on the mark and the hint fall through to this widget, so they activate the pane as
    // well.
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_newFile);
    buttons->addWidget(m_openFile);
    for (QPushButton *button : {m_newFile, m_openFile}) {
        // Clicking a button leaves the keyboard where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_MacSmallSize);
    }

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    // This stretch and the equal one at the end centre the contents vertically.
    stack->addStretch(1);
    stack->addWidget(m_mark, 0, Qt::AlignHCenter);
    stack->addWidget(m_hint, 0, Qt::AlignHCenter);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);
    stack->addStretch(1);

    // The pane becomes the active one first, so that the file lands in it.
    connect(m_newFile, &QPushButton::clicked, this, [this] {
        m_workspace.activateGroup(m_groupIndex);
        m_workspace.newDocument();
    });
    connect(m_openFile, &QPushButton::clicked, this, [this] {
        m_workspace.activateGroup(m_groupIndex);
        m_workspace.openPanel();
    });
}

void EmptyPaneView::configure(qsizetype groupIndex, const PaneColours &theme)
{
    // The indices are updated before the theme check, because a pane can change position while its
    // theme stays the same. The button handlers read m_groupIndex at the click, so they need no
    // reconnecting.
    m_groupIndex = groupIndex;
    m_drop.setIndices(groupIndex, std::nullopt);
    if (m_theme == theme)
        return;
    m_theme = theme;
    m_mark->setColour(theme.foregroundAt(0.35));
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, theme.foregroundAt(0.6));
    m_hint->setPalette(palette);
    update();
}

void EmptyPaneView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_theme.background);
}

void EmptyPaneView::mousePressEvent(QMouseEvent *event)
{
    m_workspace.activateGroup(m_groupIndex);
    // Accepting the press keeps it from passing on to the parent widget.
    event->accept();
}

void EmptyPaneView::dragEnterEvent(QDragEnterEvent *event) { m_drop.dragEnterEvent(event); }
void EmptyPaneView::dragMoveEvent(QDragMoveEvent *event) { m_drop.dragMoveEvent(event); }
void EmptyPaneView::dropEvent(QDropEvent *event) { m_drop.dropEvent(event); }
