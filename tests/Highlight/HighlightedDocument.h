#pragma once

#include "Core/Languages/LanguageRegistry.h"
#include "Core/Documents/LineIndex.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Text/TextStorage.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// A highlighted document as the editor wires one, and the oracle its colours are held to: a
// pass from scratch over the whole text.
namespace HighlightedDocuments {

inline LanguageDefinition registeredLanguage(const char *id)
{
    return LanguageRegistry::shared().language(QString::fromLatin1(id)).value();
}

// A document as the editor wires one: its line index built at load, its storage observer keeps
// it current and drops the highlighter's states below each edit; a pass runs when asked.
struct Document {
    TextStorage storage;
    LineIndex lineIndex;
    SyntaxHighlighter highlighter;

    explicit Document(const QString &text, const char *id = "c", const Theme &theme = Theme::defaultLight())
        : storage(text)
        , highlighter(registeredLanguage(id), theme)
    {
        lineIndex.rebuildIfNeeded(text);
        QObject::connect(&storage, &TextStorage::didProcessEditing, &storage, [this](const TextEditInfo &info) {
            if (!(info.mask & TextEditKind::characters))
                return;
            lineIndex.apply(info.editedRange, info.changeInLength, storage.string());
            highlighter.invalidate(info.editedRange.location, storage, lineIndex);
        });
    }

    void replace(qsizetype at, qsizetype length, const QString &with)
    {
        ASSERT_TRUE(storage.replaceCharacters({at, length}, with).has_value());
    }
    void insert(qsizetype at, const QString &text) { replace(at, 0, text); }
    qsizetype lineStart(qsizetype line) const { return storage.lineStart(line - 1); }
    // The characters of lines `first` through `last` (1-based).
    TextRange lines(qsizetype first, qsizetype last) const
    {
        const qsizetype end = last < storage.lineCount() ? lineStart(last + 1) : storage.length();
        return TextRange::fromBounds(lineStart(first), end);
    }
    void pass(TextRange visible = {}) { highlighter.highlight(storage, visible, lineIndex); }
    // Passes as a pane asks for them, each once the catch-up worker is done, until none is
    // asked for.
    void settle(TextRange visible)
    {
        pass(visible);
        for (int more = 0; highlighter.wantsAnotherPass(); ++more) {
            ASSERT_LT(more, 100) << "passes never settle";
            highlighter.waitForCatchUp();
            pass(visible);
        }
    }
    QColor colourAt(qsizetype offset) const
    {
        return storage.attribute(TextAttributeKey::foregroundColor, offset).value<QColor>();
    }
};

// Code-like lines with comments, strings and numbers; `count` of them, no final break.
inline QString codeLines(qsizetype count, qsizetype from = 0)
{
    static const char *const shapes[] = {
        "int value%1 = compute(%1, \"text\"); // note %1",
        "if (value%1 > 0x1F) { return 'c'; }",
        "char *name%1 = /* inline */ lookup(%1);",
        "{",
        "    total += items[%1] * 2.5e3f;",
        "",
    };
    QStringList lines;
    for (qsizetype i = from; i < from + count; ++i) {
        const QString shape = QString::fromLatin1(shapes[i % std::size(shapes)]);
        lines.append(shape.contains(u'%') ? shape.arg(i) : shape);
    }
    return lines.join(u'\n');
}

// What a pass from scratch over the whole text gives: the colour of each unit, and the state at
// the start of each line and the one the last line leaves. The oracle of every incremental pass.
struct TopDown {
    std::vector<QColor> colours;
    std::vector<LineState> states;
};

inline TopDown topDown(const QString &text, const char *id, const Theme &theme)
{
    const Tokenizer tokenizer(LanguageRegistry::shared().lexicon(registeredLanguage(id)));
    std::vector<QColor> colours(size_t(text.size()), theme.foreground);
    LineState state = LineState::normal;
    std::vector<LineState> states{state};
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype lineBreak = text.indexOf(u'\n', start);
        qsizetype end = lineBreak < 0 ? text.size() : lineBreak;
        if (end > start && text.at(end - 1) == u'\r')
            --end;
        if (end > start) {
            state = tokenizer.tokenize(QStringView(text).sliced(start, end - start), start, state, true,
                                       [&](TextRange range, TokenKind kind) {
                                           if (kind != TokenKind::plain)
                                               std::fill_n(colours.begin() + range.location, range.length,
                                                           theme.color(kind));
                                       });
        }
        states.push_back(state);
        if (lineBreak < 0)
            break;
        start = lineBreak + 1;
    }
    return {std::move(colours), std::move(states)};
}

inline std::vector<QColor> expectedColours(const QString &text, const char *id, const Theme &theme)
{
    return topDown(text, id, theme).colours;
}

// Compares the storage's colours over `range` with the oracle's, naming the first line that
// differs.
inline void expectColoursRight(const Document &document, TextRange range, const char *id = "c")
{
    const QString text = document.storage.string();
    const std::vector<QColor> expected = expectedColours(text, id, document.highlighter.theme());
    qsizetype offset = range.location;
    bool same = true;
    document.storage.enumerateAttributeRuns(range, [&](TextRange run, const TextAttributes &attributes) {
        const QColor colour = attributes.value(TextAttributeKey::foregroundColor).value<QColor>();
        for (; offset < run.end(); ++offset) {
            if (expected[size_t(offset)] != colour) {
                same = false;
                return false;
            }
        }
        return true;
    });
    if (same)
        return;
    const qsizetype line = document.storage.lineAt(offset);
    ADD_FAILURE() << "line " << line + 1 << " column " << offset - document.storage.lineStart(line) + 1 << ": \""
                  << text.mid(document.storage.lineStart(line), document.storage.lineContentRange(line).length).toStdString()
                  << "\" is " << document.colourAt(offset).name().toStdString() << ", expected "
                  << expected[size_t(offset)].name().toStdString();
}

inline void expectWholeTextRight(const Document &document, const char *id = "c")
{
    expectColoursRight(document, {0, document.storage.length()}, id);
}

} // namespace HighlightedDocuments
