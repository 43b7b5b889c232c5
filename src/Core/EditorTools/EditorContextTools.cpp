/*
 * Describes the editor tools to agents and runs them by name. The catalogue holds names,
 * descriptions and argument schemas, and two route tables map the same names to the code that does
 * the work; only the names tie these together. A call enters through start, which hands a deferred
 * tool a callback and runs any other at once through call. While a tool runs, a mark on the
 * workspace says so and is undone afterwards. The readers at the end take arguments out of the
 * JSON and treat a wrong type like a missing value.
 */
#include "Core/EditorTools/EditorContextTools.h"

#include "Core/EditorTools/EditorEditingTools.h"
#include "Core/EditorTools/EditorReadingTools.h"
#include "Core/EditorTools/EditorTerminalTools.h"

#include "Core/Workspace/Workspace.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using EditorContextTools::Tool;

QJsonObject schemaProperty(const QString &type, const QString &description)
{
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

QJsonObject integerProperty(const QString &description)
{
    return schemaProperty(QStringLiteral("integer"), description);
}

QJsonObject stringProperty(const QString &description)
{
    return schemaProperty(QStringLiteral("string"), description);
}

QJsonObject booleanProperty(const QString &description)
{
    return schemaProperty(QStringLiteral("boolean"), description);
}

// Works on its own copy of the properties and replaces an entry already called "tab". The argument
// stays optional unless the tool also lists it as required, as switch_tab does.
QJsonObject withTab(QJsonObject properties)
{
    properties.insert(QStringLiteral("tab"), EditorContextTools::tabArgument());
    return properties;
}

// Unlike a tab, a terminal has no default: both tools built with this also list "terminal" as
// required.
QJsonObject withTerminal(QJsonObject properties)
{
    properties.insert(QStringLiteral("terminal"), EditorContextTools::terminalArgument());
    return properties;
}

// Puts the limits into the descriptions from the constants themselves, so that what agents are
// told changes along with them. The digits carry no group separators, whatever the locale.
QString decimalText(qint64 value)
{
    return QString::number(value);
}

// The tools on the window's tabs.
QList<Tool> editorCatalogue()
{
    using namespace EditorContextTools;
    // Each entry's name must also be a key in routes(), or calling the tool fails as unknown. The
    // closing flag is isWrite: permissionRules turns every tool marked false here into a rule, so
    // a tool that changes anything has to say true.
    return {
        {QStringLiteral("open_tabs"),
         QStringLiteral("List the tabs open in this Halvenor window: path, name, language, line count, whether each "
                        "has unsaved edits, and which one is in front. Start here — every other tool names a tab "
                        "from this list."),
         schema({}), false},
        {QStringLiteral("active_buffer"),
         QStringLiteral("Read the text of a tab as it is right now in the editor, including edits that have not been "
                        "saved to disk. Truncated at a line boundary for a large buffer, which the answer says; use "
                        "read_lines for the rest."),
         schema(withTab({})), false},
        {QStringLiteral("selection"),
         QStringLiteral("The text the user has selected in the front pane of this window, with its line and column "
                        "range. Reports the caret position when nothing is selected."),
         schema({}), false},
        {QStringLiteral("read_lines"),
         QStringLiteral("Read a range of lines from a tab, 1-based and inclusive. This is how to read a file too "
                        "large to fetch whole."),
         schema(withTab({
                    {QStringLiteral("start_line"), integerProperty(QStringLiteral("First line to read, 1-based."))},
                    {QStringLiteral("end_line"),
                     integerProperty(QStringLiteral("Last line to read, inclusive. Defaults to the end of the buffer, "
                                                    "capped."))},
                }),
                {QStringLiteral("start_line")}),
         false},
        {QStringLiteral("tail_lines"),
         QStringLiteral("The last lines of a tab — a log or a file being appended to, read from the end without "
                        "knowing how long it is."),
         schema(withTab({
             {QStringLiteral("lines"),
              integerProperty(QStringLiteral("How many lines from the end. Defaults to ") + decimalText(defaultLineCount)
                              + QStringLiteral("."))},
         })),
         false},
        {QStringLiteral("find_in_buffer"),
         QStringLiteral("Find text in a tab and return the matching lines with the lines around them. This searches "
                        "the buffer as typed, not the file on disk, which is the reason to ask the editor rather "
                        "than to run grep."),
         schema(withTab({
                    {QStringLiteral("query"), stringProperty(QStringLiteral("What to search for."))},
                    {QStringLiteral("regex"),
                     booleanProperty(QStringLiteral("Treat the query as a regular expression. Defaults to false."))},
                    {QStringLiteral("match_case"), booleanProperty(QStringLiteral("Defaults to false."))},
                    {QStringLiteral("whole_word"), booleanProperty(QStringLiteral("Defaults to false."))},
                    {QStringLiteral("context_lines"),
                     integerProperty(QStringLiteral("Lines of context either side of each match, 0–")
                                     + decimalText(contextLineLimit) + QStringLiteral(". Defaults to ")
                                     + decimalText(defaultContextLines) + QStringLiteral("."))},
                    {QStringLiteral("max_matches"),
                     integerProperty(QStringLiteral("Defaults to ") + decimalText(defaultMatchCount)
                                     + QStringLiteral(", capped at ") + decimalText(matchLimit) + QStringLiteral("."))},
                }),
                {QStringLiteral("query")}),
         false},
        {QStringLiteral("open_file"),
         QStringLiteral("Open a file in this Halvenor window and bring it to the front. Opening one that is already "
                        "open just switches to it."),
         schema({{QStringLiteral("path"), stringProperty(QStringLiteral("Absolute, or relative to a workspace folder."))}},
                {QStringLiteral("path")}),
         true},
        {QStringLiteral("switch_tab"), QStringLiteral("Bring one of this window's already-open tabs to the front."),
         schema(withTab({}), {QStringLiteral("tab")}), true},
        {QStringLiteral("replace_lines"),
         QStringLiteral("Replace a run of lines in a tab, 1-based and inclusive. The edit lands in the buffer and not "
                        "on disk: it becomes an unsaved change the user reviews and saves, and one press of Undo "
                        "takes it back. Pass expected_text with exactly what read_lines returned for that range — "
                        "the edit is then refused if the buffer has changed since, instead of overwriting what the "
                        "user typed meanwhile."),
         schema(withTab({
                    {QStringLiteral("start_line"), integerProperty(QStringLiteral("First line to replace, 1-based."))},
                    {QStringLiteral("end_line"), integerProperty(QStringLiteral("Last line to replace, inclusive."))},
                    {QStringLiteral("text"),
                     stringProperty(QStringLiteral("The replacement, as whole lines. Empty deletes them."))},
                    {QStringLiteral("expected_text"),
                     stringProperty(QStringLiteral("What those lines currently are. Strongly recommended."))},
                }),
                {QStringLiteral("start_line"), QStringLiteral("end_line"), QStringLiteral("text")}),
         true},
        {QStringLiteral("insert_lines"),
         QStringLiteral("Insert lines into a tab, above a given 1-based line. Use one past the last line to append."),
         schema(withTab({
                    {QStringLiteral("before_line"), integerProperty(QStringLiteral("Insert above this line, 1-based."))},
                    {QStringLiteral("text"), stringProperty(QStringLiteral("The lines to insert."))},
                }),
                {QStringLiteral("before_line"), QStringLiteral("text")}),
         true},
    };
}

// The tools on the window's terminals.
QList<Tool> terminalCatalogue()
{
    using namespace EditorContextTools;
    // Listing and reading are marked as no writes. Sending is a write although it touches no tab,
    // since the text it types can run any command in the shell.
    return {
        {QStringLiteral("list_terminals"),
         QStringLiteral("List the terminals open in this Halvenor window — the panel below the editor and the right "
                        "dock — with each one's id, name, folder, title, whether its shell is running and whether it "
                        "is on screen. The terminal this agent itself runs in, if any, is the one whose id equals the "
                        "HALVENOR_TERMINAL_ID environment variable; it is marked is_caller when caller_id is passed."),
         schema({{QStringLiteral("caller_id"),
                  stringProperty(QStringLiteral("The value of $HALVENOR_TERMINAL_ID, to have your own terminal "
                                                "marked."))}}),
         false},
        {QStringLiteral("read_terminal"),
         QStringLiteral("Read the last lines a terminal has printed, scrollback included — the output of a build, a "
                        "server or a test run going on in another terminal."),
         schema(withTerminal({
                    {QStringLiteral("lines"),
                     integerProperty(QStringLiteral("How many lines from the end. Defaults to ")
                                     + decimalText(defaultLineCount) + QStringLiteral(", capped at ")
                                     + decimalText(terminalLineLimit) + QStringLiteral("."))},
                }),
                {QStringLiteral("terminal")}),
         false},
        {QStringLiteral("send_to_terminal"),
         // The quoted \u0003 is six characters an agent writes in its JSON: the escape of Ctrl+C.
         QStringLiteral("Type text into another terminal in this window, exactly as if the user had typed it, and "
                        "press Return afterwards unless press_enter is false. Use it to run a command in a shell the "
                        "user can watch — start a server, rerun a build — then read_terminal to see what it printed. "
                        "Control characters are sent as typed, so \"\\u0003\" interrupts what is running. Never send "
                        "to your own terminal (see list_terminals)."),
         schema(withTerminal({
                    {QStringLiteral("text"), stringProperty(QStringLiteral("What to type."))},
                    {QStringLiteral("press_enter"), booleanProperty(QStringLiteral("Defaults to true."))},
                }),
                {QStringLiteral("terminal"), QStringLiteral("text")}),
         true},
    };
}

// The tool through which the agent's permission system asks the person at the editor.
Tool permissionPrompt()
{
    // Has no entry in routes(), so running it through that table answers with unknownTool; the
    // window's server passes it to EditorPermissionTool before its queue. The flag is false, yet
    // permissionRules leaves the tool out by name.
    return {QStringLiteral("request_permission"),
            QStringLiteral("Used by Claude Code's permission system to ask the person at the editor whether a tool may "
                           "run. Not something to call directly."),
            EditorContextTools::schema(
                {
                    {QStringLiteral("tool_name"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                    {QStringLiteral("input"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}},
                },
                {QStringLiteral("tool_name"), QStringLiteral("input")}),
            false};
}

// Has to stay equal to the name written in permissionPrompt. If they differed, permissionRules
// would list the prompt itself and call would mark the window while it runs.
const QString &permissionToolName()
{
    static const QString name = QStringLiteral("request_permission");
    return name;
}

// A whole decimal number with an optional sign and nothing else, within 64 bits.
std::optional<qint64> decimalInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A character outside Latin-1 cannot turn into a digit here, so numerals of other scripts fail
    // the check below. The array also owns the bytes that the pointers refer to, so it must
    // outlive them.
    const QByteArray digits = text.toLatin1();
    const char *first = digits.constData();
    const char *last = first + digits.size();
    const bool negative = *first == '-';
    if (*first == '+' || negative)
        ++first;
    // At most one sign has been skipped by now. That leaves nothing of "-", which is refused as
    // empty, and "-5" of "--5", which fails on its first character, as do " 5" and "5.0".
    if (first == last || !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars reads a "-" but not a "+", and the most negative number only with its sign.
    qint64 value = 0;
    // Steps back onto the minus sign: "-42" is parsed from the "-", "+42" from the "4". Parsing
    // the digits alone and negating them would lose -9223372036854775808, whose positive
    // counterpart does not fit.
    const char *start = negative ? first - 1 : first;
    const auto [end, error] = std::from_chars(start, last, value);
    // With only digits left, the failure still to catch is overflow: "9223372036854775808" is one
    // too many and gives nothing instead of a wrapped value.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// A JSON number cut toward zero; none beyond 64 bits.
std::optional<qint64> truncatedInteger(const QJsonValue &value)
{
    // Tried first so that a number it accepts never goes through the double below, which cannot
    // tell neighbouring integers apart beyond 2^53.
    if (const std::optional<qint64> whole = Json::wholeNumber(value))
        return whole;
    // 3.9 becomes 3 and -3.9 becomes -3, so a fractional line number from an agent is still
    // usable.
    const double cut = std::trunc(value.toDouble());
    // 2^63 itself is outside; every double below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    // The bounds are uneven because the integer range is: -2^63 passes and 2^63 does not. The
    // check has to come before the cast, which is undefined for a value out of range.
    if (!std::isfinite(cut) || cut >= limit || cut < -limit)
        return std::nullopt;
    return static_cast<qint64>(cut);
}

// Marks the window as running an agent tool for as long as it lives, then puts back what was.
class AgentToolMark {
public:
    // Keeps the earlier value so that marks can nest: an inner one that ends puts back true and
    // leaves the outer one's mark standing.
    explicit AgentToolMark(Workspace &workspace) : m_workspace(&workspace), m_was(workspace.isRunningAgentTool)
    {
        workspace.isRunningAgentTool = true;
    }
    // A tool that answers on a later turn may outlive its window.
    ~AgentToolMark()
    {
        if (m_workspace)
            m_workspace->isRunningAgentTool = m_was;
    }
    // A copy would put the old value back a second time, possibly while another tool is running.
    AgentToolMark(const AgentToolMark &) = delete;
    AgentToolMark &operator=(const AgentToolMark &) = delete;

private:
    QPointer<Workspace> m_workspace;
    const bool m_was;
};

} // namespace

namespace EditorContextTools {

// With nothing required the key is left out altogether rather than set to an empty array. An empty
// property list still appears, as in the schema of open_tabs.
QJsonObject schema(const QJsonObject &properties, const QStringList &required)
{
    QJsonObject result{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), properties}};
    if (!required.isEmpty())
        result.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return result;
}

// Built on first use and then shared by every tool that takes a tab, so they all describe it in
// the same words.
const QJsonObject &tabArgument()
{
    static const QJsonObject argument = stringProperty(QStringLiteral(
        "Which open tab to read: its file path (absolute, or relative to a workspace folder), its file name when that "
        "is unambiguous, or the tab id from open_tabs for an unsaved buffer. Omit for the tab currently in front."));
    return argument;
}

const QJsonObject &terminalArgument()
{
    static const QJsonObject argument = stringProperty(
        QStringLiteral("Which terminal: its id from list_terminals, or its name when that is unambiguous."));
    return argument;
}

// Built once, on first use, and never changed after that, so the reference stays valid until the
// program ends. The order is tabs, terminals, then the permission prompt.
const QList<Tool> &catalogue()
{
    static const QList<Tool> tools = editorCatalogue() + terminalCatalogue() + QList<Tool>{permissionPrompt()};
    return tools;
}

// Gives one rule for each tool that only reads, made of the prefix and the tool's name. From the
// present catalogue of fourteen, five writing tools and the prompt drop out, which leaves eight
// rules. A new reading tool joins them without a change here.
QStringList permissionRules()
{
    QStringList rules;
    for (const Tool &tool : catalogue())
        if (!tool.isWrite && tool.name != permissionToolName())
            rules.append(QLatin1String(permissionRulePrefix) + tool.name);
    return rules;
}

// The one table has an identity as well as contents: EditorContextServer compares its address to
// learn whether it runs the window's own tools. It must therefore stay a single static object
// returned by reference.
const Routes &routes()
{
    static const Routes bodies{
        {QStringLiteral("open_tabs"), openTabs},
        {QStringLiteral("active_buffer"), activeBuffer},
        {QStringLiteral("selection"), selection},
        {QStringLiteral("read_lines"), readLines},
        {QStringLiteral("tail_lines"), tailLines},
        {QStringLiteral("find_in_buffer"), findInBuffer},
        {QStringLiteral("open_file"), openFile},
        {QStringLiteral("switch_tab"), switchTab},
        {QStringLiteral("replace_lines"), replaceLines},
        {QStringLiteral("insert_lines"), insertLines},
        {QStringLiteral("list_terminals"), listTerminals},
        {QStringLiteral("read_terminal"), readTerminal},
        {QStringLiteral("send_to_terminal"), sendToTerminal},
    };
    return bodies;
}

// Tools that may answer on a later turn of the event loop. find_in_buffer stands in routes() as
// well, because call needs a body that returns its result directly; a change to the tool's
// behaviour has to hold for both.
const QHash<QString, DeferredBody> &deferredRoutes()
{
    static const QHash<QString, DeferredBody> bodies{
        {QStringLiteral("find_in_buffer"), startFindInBuffer},
    };
    return bodies;
}

void start(const QString &name, const QJsonObject &arguments, Workspace &workspace, Answer answer)
{
    const auto deferred = deferredRoutes().constFind(name);
    // A tool without a deferred body is answered before start returns. Its mark lives inside call,
    // so it has already ended when the answer is delivered.
    if (deferred == deferredRoutes().cend())
        return answer(call(name, arguments, workspace));
    // Shared because the mark itself cannot be copied, while the callback holding it may be. If
    // the callback is destroyed without being run, its share goes with it and the window does not
    // stay marked.
    auto mark = std::make_shared<AgentToolMark>(workspace);
    (*deferred)(arguments, workspace, [mark, answer = std::move(answer)](std::expected<QJsonObject, Failure> result) mutable {
        // Let go before answering, so that code run by the answer no longer sees this call's mark.
        // That works once start has returned and given up its own share; a body answering at once
        // keeps the mark until then.
        mark.reset();
        answer(std::move(result));
    });
}

// Runs the tool synchronously even when it has a deferred body, so find_in_buffer blocks its
// caller here.
std::expected<QJsonObject, Failure> call(const QString &name, const QJsonObject &arguments, Workspace &workspace)
{
    return call(name, arguments, workspace, routes());
}

std::expected<QJsonObject, Failure> call(const QString &name, const QJsonObject &arguments, Workspace &workspace,
                                         const Routes &bodies)
{
    const auto body = bodies.constFind(name);
    // Handled ahead of the mark, so the window does not count as running an agent tool while a
    // permission is asked for. It runs only when the given table has a body for it, which routes()
    // does not.
    if (name == permissionToolName())
        return body == bodies.cend() ? std::unexpected(Failure::unknownTool(name)) : (*body)(arguments, workspace);
    // Named, so that it lives until the function returns and covers the whole body. An unnamed
    // temporary would end on this line and leave the tool unmarked.
    const AgentToolMark mark(workspace);
    if (body == bodies.cend())
        return std::unexpected(Failure::unknownTool(name));
    return (*body)(arguments, workspace);
}

// Gives nothing for an absent key, a null or another type, but an empty string counts as given.
std::optional<QString> text(const QJsonObject &arguments, QStringView name)
{
    const QJsonValue value = arguments.value(name);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Takes only a JSON true or false. The string "true" or the number 1 reads as absent, and the
// caller then falls back to whatever it does without the argument.
std::optional<bool> boolean(const QJsonObject &arguments, QStringView name)
{
    const QJsonValue value = arguments.value(name);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QJsonObject> object(const QJsonObject &arguments, QStringView name)
{
    const QJsonValue value = arguments.value(name);
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}

// More lenient than the other readers, accepting a number in quotes too. The two forms differ on
// fractions: 12.7 gives 12, while "12.7" gives nothing.
std::optional<qint64> integer(const QJsonObject &arguments, QStringView name)
{
    const QJsonValue value = arguments.value(name);
    if (value.isDouble())
        return truncatedInteger(value);
    if (value.isString())
        return decimalInteger(value.toString());
    return std::nullopt;
}

// A value of the wrong type is reported as missing as well. An empty string passes, which
// replace_lines relies on: there an empty text deletes the lines.
std::expected<QString, Failure> requiredText(const QJsonObject &arguments, const QString &name)
{
    if (std::optional<QString> value = text(arguments, name))
        return *std::move(value);
    return std::unexpected(Failure::missingArgument(name));
}

// Checks presence and not range: 0 and negative numbers come through, so a tool with 1-based lines
// has to test the bounds itself. A number beyond 64 bits is reported as missing.
std::expected<qint64, Failure> requiredInteger(const QJsonObject &arguments, const QString &name)
{
    if (const std::optional<qint64> value = integer(arguments, name))
        return *value;
    return std::unexpected(Failure::missingArgument(name));
}

} // namespace EditorContextTools
