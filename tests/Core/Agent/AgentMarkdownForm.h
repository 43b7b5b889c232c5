#pragma once

// A compact written form of preview blocks, for tables of expected readings: "H2[word ##]",
// "P[a|*b*|c]", "L1.[(one)(two)]", "Q[P[x]]", "C:py[code]", "T[h1;h2/c1;c2]", "R".

#include "Core/Preview/PreviewNode.h"

#include <QString>

namespace AgentMarkdownForm {

QString spans(const QList<PreviewSpan> &spans);
QString nodes(const QList<PreviewNode> &nodes);

} // namespace AgentMarkdownForm
