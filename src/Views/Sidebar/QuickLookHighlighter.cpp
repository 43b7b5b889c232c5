/*
 * Runs the tokenizer over one text block at a time and carries its line state from block to block
 * in Qt's block state.
 */
#include "Views/Sidebar/QuickLookHighlighter.h"

#include <QTextCharFormat>

QuickLookHighlighter::QuickLookHighlighter(QTextDocument &document, Tokenizer tokenizer, Theme theme)
    : QSyntaxHighlighter(&document), m_tokenizer(std::move(tokenizer)), m_theme(std::move(theme))
{
}

void QuickLookHighlighter::highlightBlock(const QString &text)
{
    // The first block gets -1 here and starts in the normal state.
    const int previous = previousBlockState();
    const auto state = previous < 0 ? LineState::normal : LineStates::fromRawValue(std::uint8_t(previous)).value_or(LineState::normal);
    m_tokens.clear();
    const LineState next = m_tokenizer.tokenize(text, 0, state, true, m_tokens);
    for (const Tokenizer::Token &token : m_tokens) {
        if (token.kind == TokenKind::plain)
            continue;
        QTextCharFormat format;
        format.setForeground(m_theme.color(token.kind));
        setFormat(int(token.range.location), int(token.range.length), format);
    }
    // When this value changes, Qt highlights the next block too, so an edit's effect spreads
    // downwards.
    setCurrentBlockState(int(next));
}
