#pragma once

#include "Core/Appearance/Theme.h"
#include "Core/Documents/DocumentHighlighting.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Languages/TokenKind.h"
#include "Platform/TextRange.h"
#include "Text/TextAttributes.h"
#include "Text/TextStorage.h"

#include <QRegularExpression>

#include <memory>

// A small highlighter for the editor's tests, which cannot reach the real one beside them: a
// pass paints what it covers in the theme's plain colour and the language's first keyword list
// in the keyword colour. It covers what the real one covers (the whole of a short text, the
// visible characters of a long one), so a test sees whether a pane repaints when and where it
// should.
class KeywordHighlighting final : public DocumentHighlighting {
public:
    KeywordHighlighting(const LanguageDefinition &language, const Theme &theme)
        : m_language(language)
        , m_theme(theme)
    {
    }

    // Documents make one of these from now on.
    static void install()
    {
        setFactory([](const LanguageDefinition &language, const Theme &theme) {
            return std::unique_ptr<DocumentHighlighting>(std::make_unique<KeywordHighlighting>(language, theme));
        });
    }

    void update(const LanguageDefinition &language) override { m_language = language; }
    void invalidate(qint64, const TextStorage &, const LineIndex &) override {}
    void setStyle(const Theme &theme, const TextAttributes &) override { m_theme = theme; }
    void resetStates() override {}

    void highlight(TextStorage &storage, TextRange visibleRange, const LineIndex &) override
    {
        const qint64 length = storage.length();
        const TextRange covered = length <= fullPassLimit ? TextRange{0, length} : visibleRange;
        if (!covered.fitsIn(length))
            return;
        const QString text = storage.string();
        static const QRegularExpression word(QStringLiteral("\\w+"));
        storage.beginEditing();
        (void)storage.addAttribute(TextAttributeKey::foregroundColor, m_theme.color(TokenKind::plain), covered);
        for (auto match = word.globalMatch(text.mid(covered.location, covered.length)); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            if (m_language.keywords1.contains(found.captured()))
                (void)storage.addAttribute(TextAttributeKey::foregroundColor, m_theme.color(TokenKind::keyword),
                                           TextRange{covered.location + found.capturedStart(), found.capturedLength()});
        }
        storage.endEditing();
    }

private:
    LanguageDefinition m_language;
    Theme m_theme;
};
