/*
 * Checks how a plug-in's panel description becomes PanelNode values, and how panels are compared
 * and their names looked up. Each decoding case is a JSON text that goes through decodedPanel and
 * is compared with the complete list of nodes expected. An entry that breaks a rule is missing
 * from the result and raises no error, so the cases mix good and bad entries to show what stays.
 */
#include "Core/Plugins/PanelNode.h"
#include "Core/Plugins/PluginPanel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

// What a render function returned, given as JSON: the engine hands over the same kinds of
// values (maps, lists, strings, numbers, booleans).
std::vector<PanelNode> decodedPanel(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // Broken JSON would give an empty array, and some cases expect no nodes at all, so a typing
    // mistake in them would pass unseen without this check.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return PanelNode::nodes(document.array().toVariantList());
}

PanelNode textNode(const QString &text, bool secondary)
{
    return PanelNode{PanelNode::Text{text, secondary}};
}

// A row with none of its optional parts: no detail, symbol, badge or tint.
PanelRow panelRowOf(const QString &id, const QString &title)
{
    return PanelRow{id, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

struct PanelCase {
    const char *name;
    const char *json;
    std::vector<PanelNode> expected;
};

// Values count only in their exact type and letter case. A text is secondary unless its style is
// exactly "primary", and a tint of "Warning" is no tint. The string "false" or the number 0 does
// not disable a button or action, which stay enabled, and the number 1 does not make a button
// prominent. An empty string differs from a missing one: an empty heading or row title is kept,
// while an entry without the text is dropped. Blanks are not trimmed, so a button with the id "  "
// is kept.
TEST(PanelNodeTest, blocksDecodeByTheirRulesAndTheRestIsLeftOut)
{
    // The input has a fourth section inside s3. It is dropped with its content, while the text
    // next to it stays, so s3 still has a child. The empty title of s2 is allowed, and a section
    // that does not say so is not collapsed.
    const PanelSection threeDeep{u"s1"_qs, u"One"_qs, true,
                                 {PanelNode{PanelSection{u"s2"_qs, QString(), false,
                                                         {PanelNode{PanelSection{u"s3"_qs, u"Three"_qs, false, {textNode(u"deep"_qs, true)}}}}}}}};
    // A block left with no usable entries is dropped, as is a section with no children left. One
    // element that is no map drops its whole rows block, whereas a row without a title drops only
    // itself. A row without an id takes its title as id, but an id given as "" stays empty.
    // Actions need a symbol that is not empty, tree items a path and commits a sha. One number
    // among a commit's parents empties that list: ["p1", 2] gives no parents. A field needs only
    // its id, and its button says "Submit" by default.
    const PanelCase cases[] = {
        {"text styles", R"([{"type": "text", "text": "a"}, {"type": "text", "text": "b", "style": "primary"},
            {"type": "text", "text": "c", "style": "Primary"}, {"type": "text", "text": "d", "style": "secondary"}, {"type": "text"}])",
         {textNode(u"a"_qs, true), textNode(u"b"_qs, false), textNode(u"c"_qs, true), textNode(u"d"_qs, true)}},
        {"headings", R"([{"type": "heading", "text": ""}, {"type": "heading", "text": 3}, {"type": "Heading", "text": "x"}])",
         {PanelNode{PanelNode::Heading{QString()}}}},
        {"rows", R"([{"type": "rows", "rows": [{"id": "x"}, {"title": "T"}, {"title": "", "id": "e"}, {"title": "U", "id": ""},
            {"title": "B", "badge": "3", "badgeTint": "warning", "detail": "d", "symbol": "star"},
            {"title": "C", "badgeTint": "Warning"}]}])",
         {PanelNode{PanelNode::Rows{{panelRowOf(u"T"_qs, u"T"_qs), panelRowOf(u"e"_qs, QString()), panelRowOf(QString(), u"U"_qs),
                                     PanelRow{u"B"_qs, u"B"_qs, u"d"_qs, u"star"_qs, u"3"_qs, PanelTint::warning},
                                     panelRowOf(u"C"_qs, u"C"_qs)}}}}},
        {"rows with a stray element", R"([{"type": "rows", "rows": [{"title": "T"}, "stray"]}, {"type": "rows", "rows": []},
            {"type": "rows", "rows": [{"id": "only"}]}, {"type": "rows"}])",
         {}},
        {"buttons", R"([{"type": "button", "id": "b", "title": "Go"}, {"type": "button", "id": "c", "title": "Stop", "symbol": "x",
            "prominent": true, "enabled": false}, {"type": "button", "id": "d", "title": "On", "enabled": "false", "prominent": 1},
            {"type": "button", "id": "", "title": "No"}, {"type": "button", "id": "e", "title": ""}, {"type": "button", "id": "  ", "title": " "}])",
         {PanelNode{PanelButton{u"b"_qs, u"Go"_qs, std::nullopt, false, true}}, PanelNode{PanelButton{u"c"_qs, u"Stop"_qs, u"x"_qs, true, false}},
          PanelNode{PanelButton{u"d"_qs, u"On"_qs, std::nullopt, false, true}}, PanelNode{PanelButton{u"  "_qs, u" "_qs, std::nullopt, false, true}}}},
        {"actions", R"([{"type": "actions", "actions": [{"id": "a", "title": "A", "symbol": "s", "tint": "info", "enabled": 0},
            {"id": "b", "title": "B"}, {"id": "c", "title": "C", "symbol": ""}]}, {"type": "actions", "actions": [{"id": "a", "title": "A"}]}])",
         {PanelNode{PanelNode::Actions{{PanelAction{u"a"_qs, u"A"_qs, u"s"_qs, true, PanelTint::info}}}}}},
        {"trees", R"([{"type": "tree", "items": [{"path": "src/a.c", "badge": "M", "badgeTint": "negative"}, {"path": ""}, {"badge": "x"}]},
            {"type": "tree", "items": [{"path": 1}]}])",
         {PanelNode{PanelNode::Tree{{PanelTreeItem{u"src/a.c"_qs, u"M"_qs, PanelTint::negative}}}}}},
        {"graphs", R"([{"type": "graph", "commits": [{"sha": "abc", "parents": ["p1", 2], "subject": "s", "refs": ["main", "tag"]},
            {"sha": ""}, {"sha": "def", "author": "Ann", "date": "2024-01-02", "parents": ["p1"]}]}])",
         {PanelNode{PanelNode::Graph{{RepositoryCommit{u"abc"_qs, {}, u"s"_qs, QString(), QString(), {u"main"_qs, u"tag"_qs}},
                                      RepositoryCommit{u"def"_qs, {u"p1"_qs}, QString(), u"Ann"_qs, u"2024-01-02"_qs, {}}}}}}},
        {"fields", R"([{"type": "field", "id": "f"}, {"type": "field", "id": "g", "label": "L", "placeholder": "P", "value": "V",
            "multiline": true, "submit": "Send", "enabled": false}, {"type": "field", "label": "no id"}])",
         {PanelNode{PanelField{u"f"_qs, QString(), QString(), QString(), false, u"Submit"_qs, true}},
          PanelNode{PanelField{u"g"_qs, u"L"_qs, u"P"_qs, u"V"_qs, true, u"Send"_qs, false}}}},
        {"sections nest three deep", R"([{"type": "section", "id": "s1", "title": "One", "collapsed": true, "children": [
            {"type": "section", "id": "s2", "title": "", "children": [
              {"type": "section", "id": "s3", "title": "Three", "children": [
                {"type": "section", "id": "s4", "title": "Four", "children": [{"type": "text", "text": "too deep"}]},
                {"type": "text", "text": "deep"}]}]}]}])",
         {PanelNode{threeDeep}}},
        {"sections that fail", R"([{"type": "section", "id": "a", "title": "A", "children": [{"type": "nothing"}]},
            {"type": "section", "id": "", "title": "B", "children": [{"type": "text", "text": "t"}]},
            {"type": "section", "id": "c", "children": [{"type": "text", "text": "t"}]},
            {"type": "section", "id": "d", "title": "D"}])",
         {}},
        {"entries that are no blocks", R"([3, null, "text", [], {}, {"type": 1}, {"type": "unknown"}, {"type": "heading", "text": "kept"}])",
         {PanelNode{PanelNode::Heading{u"kept"_qs}}}},
    };
    // The comparison happens inside EXPECT_TRUE, so a failure reports the name of the case and not
    // the two lists.
    for (const PanelCase &test : cases)
        EXPECT_TRUE(decodedPanel(test.json) == test.expected) << test.name;
}

TEST(PanelNodeTest, panelsAreTheSameWhenTheirIdsAre)
{
    const PluginPanel first{u"p"_qs, u"Plugin"_qs, u"files"_qs, u"Files"_qs, u"folder"_qs, PanelSide::left, false};
    PluginPanel second = first;
    // Title and side are no part of a panel's identity. The id joins the plug-in's and the panel's
    // identifiers, here "p/files", so only the change of panelID below makes the two differ.
    second.title = u"Other"_qs;
    second.side = PanelSide::right;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.id(), u"p/files"_qs);
    second.panelID = u"other"_qs;
    EXPECT_NE(first, second);
    EXPECT_EQ(panelSideNamed(u"right"_qs), PanelSide::right);
    // Names are matched in their exact letter case, and an unknown one gives std::nullopt rather
    // than a default side.
    EXPECT_EQ(panelSideNamed(u"Right"_qs), std::nullopt);
    EXPECT_EQ(panelTintNamed(u"info"_qs), PanelTint::info);
    EXPECT_EQ(panelTintName(PanelTint::positive), u"positive"_qs);
}

} // namespace
