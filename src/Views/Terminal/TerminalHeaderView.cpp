/*
 * Builds the row over a terminal pane and keeps it up to date. The constructor lays out the
 * picker, the title area and the exit label, and addButtons() appends the buttons. After that
 * refresh() follows the session's signals and refreshSplitButton() the controller's. The session
 * is held by a guarded pointer, so code that runs later checks it before use. A left press on the
 * title area followed by enough movement drags the terminal.
 */
#include "Views/Terminal/TerminalHeaderView.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/FileManager.h"
#include "Views/Terminal/TerminalArrangeItems.h"
#include "Views/Terminal/TerminalBindingChooser.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalElidedLabel.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalPanelFonts.h"
#include "Views/Terminal/TerminalFullHeightButton.h"
#include "Views/Terminal/TerminalPickerMenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Returns a copy whose text colour is the placeholder colour. TerminalElidedLabel paints with
// WindowText, so this is what dims the folder and the title.
QPalette secondary(QPalette palette)
{
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    return palette;
}

} // namespace

TerminalHeaderView::TerminalHeaderView(TerminalSession &session, Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_session(&session),
      m_workspace(workspace),
      m_picker(new TerminalPickerMenu(session, workspace, this)),
      m_titleArea(new QWidget(this)),
      m_folder(new TerminalElidedLabel(Qt::ElideMiddle, m_titleArea)),
      m_title(new TerminalElidedLabel(Qt::ElideMiddle, m_titleArea)),
      m_exit(new QLabel(this))
{
    setFixedHeight(height);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    for (QLabel *label : {m_folder, m_title}) {
        label->setFont(TerminalPanelFonts::font(label->font(), 11));
        label->setPalette(secondary(label->palette()));
    }
    QPalette orange = m_exit->palette();
    orange.setColor(QPalette::WindowText, QColor(0xff, 0x95, 0x00));
    m_exit->setPalette(orange);
    m_exit->setFont(TerminalPanelFonts::font(m_exit->font(), 10, QFont::Medium));

    auto *titleRow = new QHBoxLayout(m_titleArea);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    titleRow->addWidget(m_folder, 1);
    titleRow->addWidget(m_title, 1);
    m_titleArea->setCursor(Qt::OpenHandCursor);
    // Mouse events pass through the title area to the header, whose own handlers watch for the
    // start of a drag.
    m_titleArea->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(m_picker);
    row->addWidget(m_titleArea, 1);
    row->addWidget(m_exit);
    row->addSpacing(8);
    addButtons();

    connect(&session, &TerminalSession::titleChanged, this, &TerminalHeaderView::refresh);
    connect(&session, &TerminalSession::reportedDirectoryChanged, this, &TerminalHeaderView::refresh);
    connect(&session, &TerminalSession::isRunningChanged, this, &TerminalHeaderView::refresh);
    connect(&session, &TerminalSession::exitCodeChanged, this, &TerminalHeaderView::refresh);
    // Whether a split is possible depends on all the panes, not on this session, so the split
    // button follows the controller instead.
    connect(&workspace.terminals(), &TerminalController::changed, this, &TerminalHeaderView::refreshSplitButton);
    refresh();
}

QString TerminalHeaderView::exitText(bool isRunning, const std::optional<int> &exitCode)
{
    if (isRunning)
        return {};
    // The test is on the presence of a code, not on its value: code 0 gives "exited (0)", and no
    // code gives a plain "exited".
    return exitCode ? tr("exited (%1)").arg(*exitCode) : tr("exited");
}

QUrl TerminalHeaderView::folder(const TerminalSession &session)
{
    return session.reportedDirectory().value_or(session.workingDirectory());
}

void TerminalHeaderView::addButtons()
{
    // The constructor installs a QHBoxLayout before it calls this, which the cast relies on.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Wraps an action so that it runs only while the session exists. The session is looked up at
    // the click, not when the button is made.
    const auto onSession = [this](std::function<void(TerminalSession &)> act) {
        return [this, act = std::move(act)] {
            if (m_session)
                act(*m_session);
        };
    };
    row->addWidget(new TerminalHeaderButton(QStringLiteral("arrow.clockwise"), tr("Restart the shell in this folder"), false,
                                            onSession([this](TerminalSession &session) {
                                                m_workspace.terminals().restart(session);
                                                session.focus();
                                            }),
                                            this));
    row->addWidget(new TerminalHeaderButton(
        QStringLiteral("arrow.left.arrow.right"), tr("End this shell and start one on a different file or folder"), false,
        onSession([this](TerminalSession &session) { m_workspace.terminals().close(session, true); }), this));
    row->addWidget(new TerminalHeaderButton(QStringLiteral("folder"), tr("Reveal this folder in File Manager"), false,
                                            onSession([](TerminalSession &session) { FileManager::showItem(folder(session)); }),
                                            this));
    row->addWidget(new TerminalHeaderButton(QStringLiteral("plus"), tr("New terminal, in place of this one"), false,
                                            onSession([this](TerminalSession &session) {
                                                // newTerminal() is not told which terminal to
                                                // replace, so this header's pane is made the focused
                                                // one first.
                                                m_workspace.terminals().focusPane(session);
                                                m_workspace.newTerminal();
                                            }),
                                            this));
    m_split = new TerminalHeaderButton(QStringLiteral("rectangle.split.2x1"), tr("Open a second shell beside this one"), false,
                                       onSession([this](TerminalSession &session) {
                                           // The split request names no terminal either, so the
                                           // focus has to move before it here too.
                                           m_workspace.terminals().focusPane(session);
                                           m_workspace.terminals().requestSplitTerminal();
                                       }),
                                       this);
    row->addWidget(m_split);
    row->addWidget(new TerminalHeaderButton(QStringLiteral("trash"), tr("End this shell"), false,
                                            onSession([this](TerminalSession &session) { m_workspace.closeTerminal(session); }),
                                            this));
    row->addWidget(new TerminalFullHeightButton(m_workspace, this));
    // This acts on the panel and not on a terminal, so it needs no live session and is not
    // wrapped.
    row->addWidget(new TerminalHeaderButton(QStringLiteral("chevron.down"), tr("Hide the terminal panel"), false,
                                            [this] { m_workspace.setTerminalVisible(false); }, this));
    // The controller's signal reports later changes only, so the first state is set here, once
    // m_split exists.
    refreshSplitButton();
}

void TerminalHeaderView::refresh()
{
    if (!m_session)
        return;
    const QUrl shown = folder(*m_session);
    m_folder->setFullText(TerminalBindingChooser::shortPath(shown));
    m_titleArea->setToolTip(shown.path());
    const QString title = m_session->title();
    // The dash belongs to the title: with no title, both are left out and the label is hidden,
    // which leaves its room to the folder.
    m_title->setFullText(title.isEmpty() ? QString() : QStringLiteral("— ") + title);
    m_title->setVisible(!title.isEmpty());
    const QString exit = exitText(m_session->isRunning(), m_session->exitCode());
    m_exit->setText(exit);
    m_exit->setVisible(!exit.isEmpty());
}

void TerminalHeaderView::refreshSplitButton()
{
    const TerminalPanes panes = m_workspace.terminals().panes();
    // With one column the button offers a shell beside this one; from two columns on it offers one
    // below.
    const bool stacks = panes.columns.size() >= 2;
    m_split->setSymbol(stacks ? QStringLiteral("rectangle.split.1x2") : QStringLiteral("rectangle.split.2x1"));
    m_split->setHelp(stacks ? tr("Open a second shell below this one") : tr("Open a second shell beside this one"));
    m_split->setEnabled(panes.canSplit());
}

bool TerminalHeaderView::isOverTitle(const QPoint &point) const
{
    // The title area is a direct child, so its geometry is in the header's coordinates, the same
    // ones the mouse events use.
    return m_titleArea->geometry().contains(point);
}

void TerminalHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isOverTitle(event->position().toPoint()))
        m_pressedAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void TerminalHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with Qt's default of 10, a move of 6 across and 4 down
    // starts the drag, and a smaller one does not.
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, because startDrag() returns only after the drop, and moves that arrive
        // later must not start a second drag from the same press.
        m_pressedAt.reset();
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TerminalHeaderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size moves the edges of the title area, so a remembered press may no longer lie on it.
    m_pressedAt.reset();
}

void TerminalHeaderView::startDrag()
{
    if (m_session)
        TerminalDrag::start(*this, *m_session, TerminalArrangeItems::numberedName(*m_session));
}
