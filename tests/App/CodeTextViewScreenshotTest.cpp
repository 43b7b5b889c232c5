// Renders a pane with every drawing option on over a highlighted C++ file, checks what a person
// would look for first, and saves it as screenshots/code-text-view.png in the build folder.

#include "Core/Languages/LanguageRegistry.h"
#include "Highlight/SyntaxHighlighter.h"

#include "Editor/CodeTextViewTestSession.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Compares red, green and blue one by one and leaves alpha out. Each may be off by `tolerance`, so
// with 6 a channel of 200 matches 194 to 206.
bool isNear(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Whether a pixel of `region` of `image` is (or, with `equal` false, is not) near `colour`.
bool anyPixel(const QImage &image, const QRect &region, const QColor &colour, bool equal = true, int tolerance = 6)
{
    // Clipping keeps `pixel()` within the image. A region wholly outside it becomes empty, the
    // loops don't run, and the answer is false whichever way `equal` is set.
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isNear(image.pixel(x, y), colour, tolerance) == equal)
                return true;
    return false;
}

const char *const sample = R"(// Keeps the most recently used entries of a fixed-size table.
#include <list>
#include <unordered_map>

template <typename Key, typename Value>
class RecentTable {
public:
    explicit RecentTable(std::size_t capacity) : m_capacity(capacity) {}

    // Moves the entry to the front; an unknown key is added there, and the oldest entry leaves when the table is full so that it never grows past its capacity.
    void remember(const Key &key, Value value)
    {
        if (auto found = m_places.find(key); found != m_places.end()) {
            m_order.erase(found->second);
        } else if (m_order.size() == m_capacity) {
	        m_places.erase(m_order.back().first);
	        m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_places[key] = m_order.begin();
    }

    const char *describe() const { return "recent table"; }

private:
    std::size_t m_capacity = 16;
    std::list<std::pair<Key, Value>> m_order;
    std::unordered_map<Key, typename decltype(m_order)::iterator> m_places;
};
)";

TEST(CodeTextViewScreenshotTest, RendersAHighlightedFileWithEveryOptionOn)
{
    // `session` owns the buffer, storage, view, gutter and map that the test sets up; the test
    // paints them once into an image and then reads only pixels, placed with the view's own
    // layout.
    TestSession session(QString::fromUtf8(sample));
    const Theme theme = Theme::defaultLight();
    CodeTextView &view = *session.view;
    view.setFont(TestSession::font(11));
    view.setTabInterval(4 * view.characterWidth());
    view.setWrapsLines(true);
    view.setTheme(theme);
    view.applyTheme();
    view.setShowsInvisibles(true);
    view.setShowsIndentGuides(true);
    view.setShowsWrapIndicators(true);
    view.setHighlightsCurrentLine(true);
    session.gutter->setTheme(theme);
    session.gutter->setFont(TestSession::font(9));
    session.map->setTheme(theme);
    session.buffer.setBookmarkedLines({5, 13});

    const std::optional<LanguageDefinition> cpp = LanguageRegistry::shared().language(QStringLiteral("cpp"));
    ASSERT_TRUE(cpp);
    SyntaxHighlighter highlighter(*cpp, theme);
    highlighter.highlight(session.storage, TextRange{0, session.storage.length()}, session.currentLineIndex());

    session.show(760, 700);
    session.showMap();
    // The gutter gets its width from the line count before the container lays out its parts, so
    // the positions measured below belong to the final layout.
    session.gutter->updateWidth(session.currentLineIndex().lineCount());
    session.container->layoutSubviews();
    QApplication::setActiveWindow(session.container.get());
    view.setFocus();
    view.goToLine(16);
    // Delivers the events that showing, focusing and moving the caret have queued, before the
    // picture is taken.
    QCoreApplication::processEvents();

    const QImage image = TestSession::render(session.container.get());
    // The vertical middle of a line's first row, in the container's pixels.
    const auto lineMiddle = [&](qint64 line) {
        // `start()` counts lines from 0, while this test counts them from 1. The rectangle of the
        // line's first character gives the first row even where the line wraps.
        const qsizetype offset = session.currentLineIndex().start(line - 1);
        const QRectF rect = view.textLayout()->characterRect(offset).translated(view.textContainerOrigin());
        return view.viewport()->mapTo(session.container.get(), view.viewToViewport(rect.center()).toPoint()).y();
    };
    const QRect gutter(session.gutter->mapTo(session.container.get(), QPoint()), session.gutter->size());
    const QRect text(view.viewport()->mapTo(session.container.get(), QPoint()), view.viewport()->size());
    const int lineHeight = qRound(TextLayout::defaultLineHeight(view.font()));
    // A strip half a line high around the middle of the row: with a line height of 16 it runs from
    // 4 pixels above the middle for 8 pixels. It stays clear of the rows above and below, so their
    // ink can't satisfy a check.
    const auto band = [&](const QRect &area, qint64 line) {
        return QRect(area.left(), lineMiddle(line) - lineHeight / 4, area.width(), lineHeight / 2);
    };

    for (qint64 line : {1, 2, 9, 16, 30})
        EXPECT_TRUE(anyPixel(image, band(gutter, line), theme.gutterBackground, false))
            << "the gutter shows the number of line " << line;
    EXPECT_TRUE(isNear(image.pixel(text.right() - 2, lineMiddle(16)), theme.currentLine, 6)) << "the caret line is tinted";
    EXPECT_FALSE(isNear(image.pixel(text.right() - 2, lineMiddle(15)), theme.currentLine, 6));
    // The wider tolerance of 24 allows for glyph edges that are blended with the background.
    EXPECT_TRUE(anyPixel(image, band(text, 1), theme.color(TokenKind::comment), true, 24)) << "the comment is coloured";

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + QStringLiteral("/code-text-view.png")));
}

} // namespace
