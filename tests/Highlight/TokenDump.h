#pragma once

#include "Highlight/Tokenizer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

// Renders what a tokenizer makes of some lines in a form a test can state in one string:
// tokens as kind«text», lines separated by " | ", and the state each line returned.
namespace TokenDump {

inline const char *stateName(LineState state)
{
    static const char *const names[] = {"normal", "blockComment", "tripleDouble", "tripleSingle",
                                        "markupTag", "markupComment", "codeFence", "embeddedScript",
                                        "embeddedScriptComment", "embeddedStyle", "embeddedStyleComment",
                                        "embeddedStyleBlock", "cssBlock"};
    return names[LineStates::rawValue(state)];
}

struct Scan {
    QString tokens;
    QString states;
};

// Scans `text` line by line from `state`, as the highlighter does, with each line at its
// document offset, and checks the token contract on the way: tokens inside their line, in
// left-to-right order, and never overlapping, so that each unit has at most one kind.
inline Scan scan(const Tokenizer &tokenizer, const QString &text, LineState state = LineState::normal,
                 bool classify = true)
{
    Scan result;
    QStringList lineTexts;
    QStringList stateNames;
    std::vector<Tokenizer::Token> tokens;
    qsizetype base = 0;
    for (const QString &line : text.split(u'\n')) {
        tokens.clear();
        state = tokenizer.tokenize(line, base, state, classify, tokens);
        QStringList rendered;
        qsizetype previousEnd = base;
        for (const auto &token : tokens) {
            EXPECT_GE(token.range.location, previousEnd) << line.toStdString();
            EXPECT_TRUE((TextRange{token.range.location - base, token.range.length}.fitsIn(line.size())))
                << line.toStdString();
            previousEnd = token.range.end();
            rendered.append(QString(TokenKinds::name(token.kind)) + u'«'
                            + line.mid(token.range.location - base, token.range.length) + u'»');
        }
        lineTexts.append(rendered.join(u' '));
        stateNames.append(QString::fromLatin1(stateName(state)));
        base += line.size() + 1;
    }
    return {lineTexts.join(QStringLiteral(" | ")), stateNames.join(u' ')};
}

// One row of a scanning table: the text (lines separated by "\n"), the tokens expected and
// the state each line should end in.
struct Case {
    const char *text;
    const char *tokens;
    const char *states;
    LineState start = LineState::normal;
};

inline void expectScans(const Tokenizer &tokenizer, std::initializer_list<Case> cases)
{
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        const Scan scanned = scan(tokenizer, QString::fromUtf8(row.text), row.start);
        EXPECT_EQ(scanned.tokens.toStdString(), row.tokens);
        EXPECT_EQ(scanned.states.toStdString(), row.states);
    }
}

} // namespace TokenDump
