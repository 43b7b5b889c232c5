/*
 * Turns a query and its switches into one ICU expression and compiles it. `compile` takes its
 * source from `expressionText`, so the text that function gives is exactly what gets matched. An
 * empty expression ends early, with success and no regex inside; a failed compile comes back as an
 * error that joins a short cause to the position ICU reported.
 */
#include "Core/Find/FindPattern.h"

#include "Core/Find/FindEngine.h"

namespace {

QString problemText(UErrorCode status)
{
    switch (status) {
    case U_REGEX_MISMATCHED_PAREN:
        return QStringLiteral("unbalanced parenthesis");
    case U_REGEX_MISSING_CLOSE_BRACKET:
        return QStringLiteral("missing \"]\"");
    case U_REGEX_BAD_ESCAPE_SEQUENCE:
        return QStringLiteral("unknown escape sequence");
    case U_REGEX_INVALID_RANGE:
        return QStringLiteral("character range out of order");
    case U_REGEX_BAD_INTERVAL:
    case U_REGEX_MAX_LT_MIN:
    case U_REGEX_NUMBER_TOO_BIG:
        return QStringLiteral("invalid repetition count");
    case U_REGEX_PROPERTY_SYNTAX:
        return QStringLiteral("invalid property name");
    case U_REGEX_LOOK_BEHIND_LIMIT:
        return QStringLiteral("a look-behind must have a bounded length");
    case U_REGEX_INVALID_BACK_REF:
        return QStringLiteral("reference to a group that does not exist");
    case U_REGEX_INVALID_FLAG:
        return QStringLiteral("unknown flag");
    default:
        return QStringLiteral("syntax error");
    }
}

FindError invalidExpression(UErrorCode status, const UParseError &where)
{
    QString message = QStringLiteral("Invalid regular expression: ") + problemText(status);
    // The offset counts from zero and the message from one: offset 4 reads "at character 5". A
    // negative offset means no position was reported, and the message then ends at the cause.
    if (where.offset >= 0)
        message += QStringLiteral(" at character %1").arg(where.offset + 1);
    return FindError{FindError::Code::invalidExpression, message};
}

} // namespace

QString FindPattern::expressionText(QStringView query, const FindOptions &options)
{
    // Without this, an empty query with `wholeWord` on would become "\b(?:)\b", which matches at
    // every word boundary instead of nowhere.
    if (query.isEmpty())
        return {};
    const QString pattern = options.useRegex ? query.toString() : FindEngine::escapedPattern(query);
    // The group keeps an alternation inside the boundaries: "\b(?:cat|dog)\b", not "\bcat|dog\b".
    return options.wholeWord ? QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b") : pattern;
}

std::expected<FindPattern, FindError> FindPattern::compile(QStringView query, const FindOptions &options)
{
    FindPattern compiled;
    const QString expression = expressionText(query, options);
    if (expression.isEmpty())
        return compiled;
    const uint32_t flags = UREGEX_MULTILINE | (options.matchCase ? 0u : uint32_t(UREGEX_CASE_INSENSITIVE));
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    where.offset = -1;
    // Borrows the buffer of `expression` without copying it, so `expression` must stay alive and
    // unchanged until the compile is done.
    const icu::UnicodeString source(false, expression.utf16(), int32_t(expression.size()));
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(source, flags, where, status));
    if (U_FAILURE(status) || !regex)
        return std::unexpected(invalidExpression(status, where));
    compiled.m_regex = std::move(regex);
    // Kept as typed, not escaped. Word boundaries need the engine, so `wholeWord` leaves it empty;
    // ignoring case does not, and `m_matchesCase` passes that on.
    if (!options.useRegex && !options.wholeWord)
        compiled.m_plainText = query.toString();
    compiled.m_matchesCase = options.matchCase;
    return compiled;
}
