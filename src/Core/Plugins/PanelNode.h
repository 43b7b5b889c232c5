#pragma once

#include "Core/Plugins/PanelAction.h"
#include "Core/Plugins/PanelButton.h"
#include "Core/Plugins/PanelField.h"
#include "Core/Plugins/PanelRow.h"
#include "Core/Plugins/PanelSection.h"
#include "Core/Plugins/PanelTreeItem.h"
#include "Core/Plugins/RepositoryCommit.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <variant>
#include <vector>

// One block of a plug-in panel, decoded from what the panel's render function returned.
struct PanelNode {
    struct Heading {
        QString text;
        friend bool operator==(const Heading &, const Heading &) = default;
    };
    struct Text {
        QString text;
        // The quieter style; only "style": "primary" gives the primary one.
        bool secondary = true;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Rows {
        QList<PanelRow> rows;
        friend bool operator==(const Rows &, const Rows &) = default;
    };
    struct Tree {
        QList<PanelTreeItem> items;
        friend bool operator==(const Tree &, const Tree &) = default;
    };
    struct Graph {
        QList<RepositoryCommit> commits;
        friend bool operator==(const Graph &, const Graph &) = default;
    };
    struct Actions {
        QList<PanelAction> actions;
        friend bool operator==(const Actions &, const Actions &) = default;
    };

    std::variant<Heading, Text, Rows, Tree, Graph, PanelField, Actions, PanelButton, PanelSection> value;

    // The deepest level a section may sit at: sections nest at most three deep.
    static constexpr int deepestSection = 2;

    // The blocks of `entries` that decode, in order; the rest are left out without a word. The
    // values are what the script engine hands over: maps, lists, strings, doubles and booleans.
    // Only a script boolean counts as one (a number 0 or 1 does not). `depth` is 0 for a
    // render function's array, one more for a section's children.
    static std::vector<PanelNode> nodes(const QVariantList &entries, int depth = 0);
    // The same rules over the engine's JSON text of the array, parsed: what a long answer is
    // read as (a script boolean is a JSON boolean, a number never a string).
    static std::vector<PanelNode> nodes(const QJsonArray &entries, int depth = 0);

    friend bool operator==(const PanelNode &, const PanelNode &) = default;
};
