#pragma once

// README-like Markdown and the blocks the built-in Markdown plug-in (markdown-it inside) makes
// of it, shared by the preview benches.

#include "MarkdownPluginContext.h"

#include <QString>

#include <benchmark/benchmark.h>

// README-like Markdown, generated the same on every run: sections of a heading, paragraphs with
// emphasis, code, links and struck text, bulleted and task lists with nested items, and now and
// then fenced code, a table, a quote, a numbered list and a rule. 423 KB make about 1,600
// top-level blocks.
QString readmeText(qsizetype bytes);

inline constexpr qsizetype readmeBytes = 423 * 1024;

// markdown-it and the plug-in's render function in one context, and the blocks it made of the
// README text.
struct MarkdownFixture {
    MarkdownPluginContext script;
    QString text = readmeText(readmeBytes);
    JSValueRef blocks = nullptr;
    QString failure;

    MarkdownFixture();
};

// Made once per program.
MarkdownFixture &markdownFixture();

// Skips the benchmark, saying why, when markdown-it could not be run.
bool skipsWithoutMarkdown(benchmark::State &state);
