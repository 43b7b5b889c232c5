#include "EndToEndFixture.h"

#include "Views/StatusBar/StatusBarStyle.h"
#include "support/FakeClaude.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AgentPanelEndToEndTests {

// Where the panel's controls are in a picture of the window, found as a person's eye finds them.
namespace PanelPicture {

// Just above the status bar, near the window's right edge: the panel's own colour.
inline int column(const QImage &window) { return window.width() - 60; }

// The middle of the composer's box: the lowest run above the status bar, in a column of the
// dock, of one colour that is not the panel's own.
inline std::optional<QPoint> inputBox(const QImage &window)
{
    const int x = column(window);
    const int bottom = window.height() - StatusBarStyle::height - 3;
    const QRgb panel = window.pixel(x, bottom);
    for (int y = bottom; y > bottom - 200;) {
        const QRgb colour = window.pixel(x, y);
        int run = 0;
        while (y - run > 0 && window.pixel(x, y - run) == colour)
            ++run;
        if (colour != panel && run >= 12)
            return QPoint(x, y - run / 2);
        y -= run;
    }
    return std::nullopt;
}

inline bool isLinkBlue(const QColor &colour)
{
    return colour.blue() > 150 && colour.blue() > colour.red() + 80 && colour.blue() > colour.green() + 50;
}

// The "Start" link of the status line above the box: the first link-coloured mark there.
inline std::optional<QPoint> startLink(const QImage &window, const QPoint &box)
{
    for (int y = box.y() - 14; y > box.y() - 70; --y)
        for (int x = window.width() - 1; x > window.width() / 2; --x)
            if (isLinkBlue(window.pixelColor(x, y)))
                return QPoint(x, y);
    return std::nullopt;
}

} // namespace PanelPicture

// A new user's first conversation in the panel: the fake agent as `claude` on the login
// shell's search path, the dock shown with Ctrl+Alt+B, Start clicked, questions typed.
class AgentPanelEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        writeTestFile(home() + QStringLiteral("/.bash_profile"),
                      "export PATH='" + QFile::encodeName(fake->bin()) + "':\"$PATH\"\n");
        const QByteArray edit = R"({"permission":"mcp__halvenor__replace_lines","input":{"tab":"abcd.txt","start_line":2,)"
                                R"("end_line":3,"text":"x\n"}})";
        writeTestFile(pathFor(QStringLiteral("script.jsonl")), R"({"user":"edit please","steps":[)" + edit + "]}\n");
    }
    void start(const QStringList &arguments)
    {
        QProcessEnvironment environment = display.environment();
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        environment.insert(QStringLiteral("FAKE_CLAUDE_LOG"), fake->logFolder());
        environment.insert(QStringLiteral("FAKE_CLAUDE_SCRIPT"), pathFor(QStringLiteral("script.jsonl")));
        first.setProcessEnvironment(environment);
        first.setWorkingDirectory(work());
        first.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
    }
    // Every text the fake read as a user message.
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const QByteArray &line : fake->logged(u"stdin.jsonl"_qs).split('\n')) {
            const QJsonValue content = QJsonDocument::fromJson(line).object().value(u"message").toObject().value(u"content");
            if (content.isArray())
                texts << content.toArray().first().toObject().value(u"text").toString();
            else if (content.isString())
                texts << content.toString();
        }
        return texts;
    }
    // The transcript on disk says what the conversation has spent: a turn's end.
    double spent() const
    {
        const QString path = savedConversation();
        return path.isEmpty() ? 0 : QJsonDocument::fromJson(contents(path)).object().value(u"spentUSD").toDouble();
    }
    bool waitForSpent(double total) const
    {
        return waitUntil([&] { return spent() == total; });
    }
    bool waitForSent(const QString &text) const
    {
        return waitUntil([&] { return sentTexts().contains(text); });
    }
    std::optional<QPoint> find(const QString &window, const std::function<std::optional<QPoint>(const QImage &)> &where)
    {
        std::optional<QPoint> found;
        static_cast<void>(waitUntil([&] {
            const std::optional<QImage> shown = display.grab(window);
            return shown && (found = where(*shown)).has_value();
        }));
        return found;
    }

    std::unique_ptr<FakeClaude> fake;
};

TEST_F(AgentPanelEndToEndTest, AFirstConversationStreamsAsksBeforeAnEditAndSwitchesTheModel)
{
    const QString file = writeFile(QStringLiteral("abcd.txt"), "a\nb\nc\nd\n");
    start({file});
    std::optional<QString> window = display.waitForWindow(QStringLiteral("^abcd\\.txt .*Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    // View ▸ Show Right Dock: the agent's page, stopped.
    typeInto(*window, {QStringLiteral("ctrl+alt+b")});
    const std::optional<QPoint> box = find(*window, PanelPicture::inputBox);
    ASSERT_TRUE(box);
    const std::optional<QPoint> link = find(*window, [&](const QImage &shown) { return PanelPicture::startLink(shown, *box); });
    ASSERT_TRUE(link);
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("agent-panel-stopped"));
    click(*window, link->x(), link->y());
    ASSERT_TRUE(waitUntil([&] { return !fake->logged(u"argv.json"_qs).isEmpty(); })) << first.readAllStandardError().toStdString();

    // "hi" and Return: the reply streams in and the cost shows.
    ASSERT_TRUE(waitUntil([&] { return display.grab(*window) && !PanelPicture::startLink(*display.grab(*window), *box); }))
        << "the status line goes once the agent runs";
    click(*window, box->x(), box->y());
    typeInto(*window, {QStringLiteral("hi")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitForSent(QStringLiteral("hi"))) << fake->logged(u"stdin.jsonl"_qs).toStdString();
    ASSERT_TRUE(waitForSpent(0.25));
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("agent-panel-reply"));

    // A turn that asks to replace lines 2–3: the card, and Return in the panel allows it.
    typeInto(*window, {QStringLiteral("edit please")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitForSent(QStringLiteral("edit please")));
    ASSERT_TRUE(waitUntil([&] { return fake->logged(u"mcp.jsonl"_qs).contains("request_permission"); }));
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("agent-panel-approval"));
    EXPECT_FALSE(display.windowName(*window).contains(u'*')) << "nothing changed before the answer";
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(u"abcd.txt*"_qs); }))
        << display.windowName(*window).toStdString();
    ASSERT_TRUE(waitUntil([&] { return fake->logged(u"mcp.jsonl"_qs).contains("replace_lines"); }));

    // "/model", Opus and High, OK: the agent is told.
    ASSERT_TRUE(waitForSpent(0.5));
    typeInto(*window, {QStringLiteral("/model")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return display.xdotool({QStringLiteral("getwindowfocus")}) != *window; })) << "the sheet";
    waitUntilStill(*window);
    screenshot(QStringLiteral("agent-panel-model-sheet"));
    press({QStringLiteral("o"), QStringLiteral("Tab"), QStringLiteral("h"), QStringLiteral("Return")});
    ASSERT_TRUE(waitForSent(QStringLiteral("/model opus"))) << sentTexts().join(u'|').toStdString();
    ASSERT_TRUE(waitForSent(QStringLiteral("/effort high"))) << sentTexts().join(u'|').toStdString();
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("agent-panel-model-chosen"));

    // The agent's edit is one step of the buffer's undo.
    click(*window, 300, 300);
    press({QStringLiteral("ctrl+z")});
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(u"abcd.txt \u2014"_qs); }))
        << display.windowName(*window).toStdString();
}

} // namespace AgentPanelEndToEndTests
