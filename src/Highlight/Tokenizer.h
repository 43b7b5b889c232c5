#pragma once

#include "Core/Languages/LanguageLexicon.h"
#include "Core/Languages/TokenKind.h"
#include "Highlight/LineState.h"
#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <type_traits>
#include <vector>

class EmbeddedLexers;
class LanguageRegistry;

// The line scanner of one language: hand-written state machines over the UTF-16 units of one
// line, chosen by the language's lexer kind. A line is scanned from the state the line before
// it left open, and hands on the state for the next. The tokenizer keeps no per-line memory and
// never changes after construction; copies share the lexicon and the embedded tokenizers.
class Tokenizer {
public:
    struct Token {
        TextRange range;
        TokenKind kind = TokenKind::plain;
        friend bool operator==(const Token &, const Token &) = default;
    };

    // A borrowed callback that receives each token during the scan. It only refers to the
    // callable it was made from, so it costs no allocation and must not outlive that callable.
    class Emit {
    public:
        template <typename Callable>
            requires(!std::is_same_v<std::remove_cvref_t<Callable>, Emit>
                     && std::is_invocable_v<Callable &, TextRange, TokenKind>)
        Emit(Callable &&callable) noexcept // NOLINT: converts from any callable on purpose
            : m_target(const_cast<void *>(static_cast<const void *>(std::addressof(callable))))
            , m_call([](void *target, TextRange range, TokenKind kind) {
                (*static_cast<std::remove_reference_t<Callable> *>(target))(range, kind);
            })
        {
        }

        void operator()(TextRange range, TokenKind kind) const { m_call(m_target, range, kind); }

    private:
        void *m_target;
        void (*m_call)(void *, TextRange, TokenKind);
    };

    // A markup language also gets tokenizers for its script and style blocks, from the
    // languages of the shared registry.
    explicit Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon);
    // The same with the embedded languages taken from `registry`.
    Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon, const LanguageRegistry &registry);

    const LanguageLexicon &lexicon() const { return *m_lexicon; }
    bool hasEmbeddedLexers() const { return m_embedded != nullptr; }

    // Scans one line (`units`, without its line break) whose first unit lies at document
    // offset `base`, starting from `state`, the state the previous line returned (`normal` for
    // the first). Each token goes to `emitToken` as a document range, left to right. `classify`
    // false skips the keyword lookups when only the returned state is wanted. Returns the
    // state for the next line.
    LineState tokenize(QStringView units, qsizetype base, LineState state, bool classify, Emit emitToken) const;

    // The same, appending the line's tokens to `tokens`: a buffer the caller clears and reuses
    // from line to line, so that scanning allocates nothing once it has grown.
    LineState tokenize(QStringView units, qsizetype base, LineState state, bool classify,
                       std::vector<Token> &tokens) const;

private:
    friend class EmbeddedLexers;

    // `embeddingRegistry` null builds no embedded tokenizers, which keeps a markup language
    // listed as the script or style language from embedding itself without end.
    Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon, const LanguageRegistry *embeddingRegistry);

    LineState scanCode(QStringView u, qsizetype base, LineState state, bool classify, Emit emitToken) const;
    LineState scanMarkup(QStringView u, qsizetype base, LineState state, Emit emitToken) const;
    LineState continueEmbedded(QStringView u, qsizetype base, LineState state, Emit emitToken, qsizetype &resumeAt) const;
    static qsizetype scanTagBody(QStringView u, qsizetype base, qsizetype from, Emit emitToken, LineState &state);
    static LineState scanJSON(QStringView u, qsizetype base, LineState state, Emit emitToken);
    static LineState scanCSS(QStringView u, qsizetype base, LineState state, Emit emitToken);
    static LineState scanINI(QStringView u, qsizetype base, Emit emitToken);
    static LineState scanDiff(QStringView u, qsizetype base, Emit emitToken);
    static LineState scanMarkdown(QStringView u, qsizetype base, LineState state, Emit emitToken);

    std::shared_ptr<const LanguageLexicon> m_lexicon;
    QString m_lineComment;
    QString m_blockOpen;
    QString m_blockClose;
    std::shared_ptr<const EmbeddedLexers> m_embedded;
};
