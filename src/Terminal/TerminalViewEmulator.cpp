/*
 * Adapts a TerminalView to the TerminalEmulator interface: calls are forwarded to the view, and
 * its signals are passed on as the emulator's own. The view is held through a QPointer, because a
 * parent widget may delete it first; after that the calls do nothing or return a fallback value.
 * The font and colours are also stored here, so that they can still be answered without the view.
 */
#include "Terminal/TerminalViewEmulator.h"

#include "Terminal/TerminalView.h"

// The view is made without a parent, so until somebody places it in a widget only the destructor
// below deletes it.
TerminalViewEmulator::TerminalViewEmulator(const TerminalEmulatorOptions &options)
    : m_view(new TerminalView(options))
    , m_font(options.font)
{
    connect(m_view, &TerminalView::titleChanged, this, &TerminalEmulator::titleChanged);
    connect(m_view, &TerminalView::workingDirectoryReported, this, &TerminalEmulator::workingDirectoryReported);
    connect(m_view, &TerminalView::childEnded, this, &TerminalEmulator::childEnded);
    connect(m_view, &TerminalView::sizeChanged, this, &TerminalEmulator::sizeChanged);
}

TerminalViewEmulator::~TerminalViewEmulator()
{
    // When a parent widget has already deleted the view, the QPointer is null and the delete does
    // nothing, so the view is not freed twice.
    delete m_view.data();
}

void TerminalViewEmulator::installAsTerminalEmulators()
{
    TerminalEmulator::setFactory([](const TerminalEmulatorOptions &options) {
        return std::unique_ptr<TerminalEmulator>(std::make_unique<TerminalViewEmulator>(options));
    });
}

QWidget *TerminalViewEmulator::view() const
{
    return m_view;
}

TerminalView *TerminalViewEmulator::terminalView() const
{
    return m_view;
}

std::expected<void, TerminalEmulatorError> TerminalViewEmulator::startChild(const TerminalEmulatorLaunch &launch)
{
    if (!m_view)
        return std::unexpected(TerminalEmulatorError{tr("The terminal's view is gone.")});
    return m_view->startChild(launch);
}

void TerminalViewEmulator::terminate()
{
    if (m_view)
        m_view->terminate();
}

bool TerminalViewEmulator::isChildRunning() const
{
    return m_view && m_view->isChildRunning();
}

bool TerminalViewEmulator::isShellInForeground() const
{
    return m_view && m_view->childOwnsForeground();
}

void TerminalViewEmulator::writeToScreen(const QString &text)
{
    if (m_view)
        m_view->writeToScreen(text.toUtf8());
}

bool TerminalViewEmulator::sendText(const QString &text)
{
    return m_view && m_view->sendText(text);
}

QString TerminalViewEmulator::screenText() const
{
    return m_view ? m_view->screenText() : QString();
}

TerminalBufferTail TerminalViewEmulator::bufferTail(qint64 rowCount) const
{
    if (!m_view)
        return {};
    const TerminalScreen &screen = m_view->screen();
    // The alternate screen has no scroll-back of its own; the main screen's stays behind it.
    const qint64 scrolledOff = screen.isAlternateScreen() ? 0 : screen.scrollbackSize();
    // Rows are numbered from the oldest scrolled-off line: with 100 lines scrolled off and 24 on
    // the screen there are 124 rows, row 99 is scrollbackRow(99) and row 100 is row 0 of the
    // screen.
    return TerminalBufferTail::of(
        scrolledOff + screen.rows(),
        [&screen, scrolledOff](qint64 row) {
            return TerminalScreen::rowText(row < scrolledOff ? screen.scrollbackRow(int(row))
                                                             : screen.row(int(row - scrolledOff)));
        },
        rowCount);
}

void TerminalViewEmulator::reset()
{
    if (m_view)
        m_view->resetTerminal();
}

void TerminalViewEmulator::redraw()
{
    if (m_view)
        m_view->redraw();
}

QFont TerminalViewEmulator::font() const
{
    return m_view ? m_view->terminalFont() : m_font;
}

void TerminalViewEmulator::setFont(const QFont &font)
{
    // Stored even while the view exists, since font() falls back on it once the view is gone.
    m_font = font;
    if (m_view)
        m_view->setTerminalFont(font);
}

TerminalEmulatorColors TerminalViewEmulator::colors() const
{
    // Without the view this is what setColors() stored last, or default-constructed colours if it
    // was not called.
    return m_view ? m_view->colors() : m_colors;
}

void TerminalViewEmulator::setColors(const TerminalEmulatorColors &colors)
{
    m_colors = colors;
    if (m_view)
        m_view->setColors(colors);
}

bool TerminalViewEmulator::drawsOnGpu() const
{
    return m_view && m_view->drawsOnGpu();
}

std::expected<void, TerminalEmulatorError> TerminalViewEmulator::setDrawsOnGpu(bool onGpu)
{
    // Without a view, turning the GPU off counts as done, since nothing is drawn there; only
    // turning it on is an error.
    if (!m_view)
        return onGpu ? std::unexpected(TerminalEmulatorError{tr("The terminal's view is gone.")}) : std::expected<void, TerminalEmulatorError>();
    if (auto switched = m_view->setDrawsOnGpu(onGpu); !switched)
        return std::unexpected(TerminalEmulatorError{tr("The terminal keeps drawing without the GPU: %1").arg(switched.error())});
    return {};
}
