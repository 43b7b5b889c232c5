#pragma once

#include "Core/Appearance/Theme.h"
#include "Highlight/Tokenizer.h"

#include <QSyntaxHighlighter>

// Colours the preview's text the way the editor colours it: the language's tokenizer, line by
// line, each line starting from the state the line before left, in the theme's token colours.
class QuickLookHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    QuickLookHighlighter(QTextDocument &document, Tokenizer tokenizer, Theme theme);

protected:
    void highlightBlock(const QString &text) override;

private:
    Tokenizer m_tokenizer;
    Theme m_theme;
    std::vector<Tokenizer::Token> m_tokens;
};
