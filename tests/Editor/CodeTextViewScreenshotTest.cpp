// Renders a pane with every drawing option on over a highlighted C++ file and saves it as
// screenshots/code-text-view.png in the build folder, for a person to look at.

#include "Core/LanguageRegistry.h"
#include "Highlight/SyntaxHighlighter.h"

#include "CodeTextViewTestSession.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// The text is chosen for what it makes the view draw. One comment is much longer than the other
// lines, so it wraps, and two lines begin with a tab followed by spaces, which shows both kinds of
// invisible. Tidying the whitespace would change the picture.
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

// No pixels are compared. The test fails if the cpp language is not registered, the folder cannot
// be made or the image cannot be saved.
TEST(CodeTextViewScreenshotTest, RendersAHighlightedFileWithEveryOptionOn)
{
    TestSession session(QString::fromUtf8(sample));
    const Theme theme = Theme::defaultLight();
    CodeTextView &view = *session.view;
    view.setFont(TestSession::font(11));
    // Measured in the font set just above, so it has to follow setFont.
    view.setTabInterval(4 * view.characterWidth());
    view.setWrapsLines(true);
    view.setTheme(theme);
    // setTheme alone leaves the view's colours as they were; this call puts them in place.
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
    session.gutter->updateWidth(session.currentLineIndex().lineCount());
    // Comes after the gutter's width is updated, so that the layout works with the new width.
    session.container->layoutSubviews();
    QApplication::setActiveWindow(session.container.get());
    view.setFocus();
    view.goToLine(16);
    // Lets pending events from showing, focusing and scrolling be handled before the picture is
    // taken.
    QCoreApplication::processEvents();

    const QImage image = TestSession::render(session.container.get());
    // Relative to the executable and not to the working directory, so the result does not depend
    // on where the test is started.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + QStringLiteral("/code-text-view.png")));
}

} // namespace
