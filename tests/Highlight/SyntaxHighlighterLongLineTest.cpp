#include "Highlight/SyntaxHighlighter.h"

#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Text/TextStorage.h"

#include <QColor>

#include <gtest/gtest.h>

#include <vector>

namespace {

LanguageDefinition cLanguage()
{
    return LanguageRegistry::shared().language(QStringLiteral("c")).value();
}

// A C text whose second line is far too long to scan whole.
struct LongLineDocument {
    QString longLine;
    TextStorage storage;
    LineIndex lineIndex;
    SyntaxHighlighter highlighter{cLanguage(), Theme::defaultLight()};

    LongLineDocument()
        : longLine(makeLongLine())
        , storage(QStringLiteral("int first = 1;\n") + longLine + QStringLiteral("\nchar *last = \"x\"; // end\n"))
    {
        lineIndex.rebuildIfNeeded(storage.string());
        QObject::connect(&storage, &TextStorage::didProcessEditing, &storage, [this](const TextEditInfo &info) {
            if (!(info.mask & TextEditKind::characters))
                return;
            lineIndex.apply(info.editedRange, info.changeInLength, storage.string());
            highlighter.invalidate(info.editedRange.location, storage, lineIndex);
        });
    }

    static QString makeLongLine()
    {
        QString line;
        for (int i = 0; line.size() < 1'200'000; ++i)
            line += QStringLiteral("int a%1 = 0x%1; /* note, \"quoted\" */ char *s = \"x; /* y\"; ").arg(i);
        return line;
    }

    qsizetype longStart() const { return storage.lineStart(1); }

    // Passes for a pane showing `visible` until none asks for another.
    int showUntilColoured(TextRange visible)
    {
        int passes = 0;
        do
            highlighter.highlight(storage, visible, lineIndex);
        while (highlighter.wantsAnotherPass() && ++passes < 100);
        return passes + 1;
    }

    // The colours of `range` are those of a scan of the whole of its line (the long line,
    // entered in the normal state).
    void expectColoursOfWholeScan(TextRange range) const
    {
        const Theme theme = Theme::defaultLight();
        const TextRange content = storage.lineContentRange(1);
        std::vector<QColor> expected(size_t(content.length), theme.foreground);
        const Tokenizer tokenizer(LanguageRegistry::shared().lexicon(cLanguage()));
        const QString text = storage.substring(content).value();
        tokenizer.tokenize(text, 0, LineState::normal, true, [&](TextRange token, TokenKind kind) {
            std::fill_n(expected.begin() + token.location, token.length, theme.color(kind));
        });
        int wrong = 0;
        for (qsizetype at = range.location; at < range.end(); ++at) {
            const QColor colour = storage.attribute(TextAttributeKey::foregroundColor, at).value<QColor>();
            if (colour != expected[size_t(at - content.location)] && wrong++ < 5)
                ADD_FAILURE() << "offset " << at;
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST(SyntaxHighlighterLongLineTest, ColoursWhatShowsOfALongLineAndTheLinesAroundIt)
{
    LongLineDocument document;
    const Theme theme = Theme::defaultLight();
    const qsizetype longEnd = document.longStart() + document.longLine.size();
    // The end of the long line and the line after it, as after Ctrl+End.
    const TextRange shown = TextRange::fromBounds(longEnd - 3'000, document.storage.length());
    EXPECT_GT(document.showUntilColoured(shown), 1);
    document.expectColoursOfWholeScan(TextRange{longEnd - 3'000, 3'000});
    const qsizetype comment = document.storage.string().lastIndexOf(u"// end");
    EXPECT_EQ(document.storage.attribute(TextAttributeKey::foregroundColor, comment).value<QColor>(),
              theme.color(TokenKind::comment));
    // The middle of the long line was never shown, so never coloured.
    const qsizetype middle = document.longStart() + 200'000;
    EXPECT_FALSE(document.storage.attribute(TextAttributeKey::foregroundColor, middle).isValid());

    // Typing in the middle of the long line, where the pane now shows it: an opening quote
    // that turns what follows on the line into a string until the next quote.
    const TextRange there{middle - 1'000, 3'000};
    document.showUntilColoured(there);
    const qsizetype at = document.storage.string().indexOf(u"int a", middle);
    ASSERT_TRUE(document.storage.replaceCharacters(TextRange{at, 0}, QStringLiteral("\"")).has_value());
    document.showUntilColoured(there);
    document.expectColoursOfWholeScan(there);
    document.showUntilColoured(shown);
    document.expectColoursOfWholeScan(TextRange{longEnd - 2'000, 2'000});
}

} // namespace
