#pragma once

#include "Core/Find/FindError.h"
#include "Core/Find/FindMatch.h"
#include "Core/Find/FindPattern.h"
#include "Platform/TextRange.h"

#include <QStringMatcher>
#include <QStringView>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <unicode/regex.h>
#include <unicode/utext.h>

// One walk over the matches of a pattern in a range of a text, for one thread. Look-arounds
// and word boundaries see the text outside the range; "^" and "$" match at its edges only
// where a line really starts or ends. The walk gives up once its deadline has passed, so a
// pattern that backtracks without end costs the caller that long and no longer.
class FindMatcher {
public:
    using Clock = std::chrono::steady_clock;

    // `text` must outlive the matcher. A range that does not fit the text finds nothing.
    // `isCancelled`, when given, is asked now and then while the engine works (from this
    // matcher's thread); once it says yes the walk ends as if the deadline had passed.
    FindMatcher(const FindPattern &pattern, QStringView text, Clock::time_point deadline,
                std::function<bool()> isCancelled = {});

    // Starts over in `range`: the next `findNext` gives its first match.
    void limitTo(TextRange range);

    // Moves to the next match: true when there is one, false at the end.
    [[nodiscard]] std::expected<bool, FindError> findNext();
    // Moves to the match that starts where the range starts, if any.
    [[nodiscard]] std::expected<bool, FindError> matchAtStart();

    // Calls `visit` with this matcher at each match in `range`, in order, until it returns false.
    template <typename Visit>
    [[nodiscard]] std::expected<void, FindError> forEach(TextRange range, Visit &&visit)
    {
        limitTo(range);
        for (;;) {
            const std::expected<bool, FindError> found = findNext();
            if (!found)
                return std::unexpected(found.error());
            if (!*found || !visit(*this))
                return {};
        }
    }

    // The current match, after a `findNext` or `matchAtStart` that gave true.
    TextRange range() const;
    FindMatch match() const;

    // True when the matcher looks for the pattern's plain text without the expression engine:
    // its matches are then as long as that text, and it never looks at the deadline itself.
    bool searchesPlainText() const { return m_plainText.has_value(); }
    // The error of a walk whose deadline passed.
    static FindError tookTooLongError();

    struct Deadline {
        Clock::time_point at;
        std::function<bool()> isCancelled;
        unsigned attempts = 0;
        bool passed = false;

        bool expired();
    };

private:
    struct TextCloser {
        void operator()(UText *text) const { utext_close(text); }
    };

    [[nodiscard]] std::expected<bool, FindError> outcome(bool found, UErrorCode status) const;
    bool findPlainText(qsizetype from, qsizetype end);

    QStringView m_text;
    // Plain text is looked for without the expression engine where that finds the same
    // matches; `m_region` and `m_found` then stand for the engine's region and match.
    std::optional<QStringMatcher> m_plainText;
    TextRange m_region;
    TextRange m_found{-1, 0};
    std::unique_ptr<UText, TextCloser> m_utext;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    // Held by address in the engine's callbacks.
    std::unique_ptr<Deadline> m_deadline;
    bool m_usable = false;
};
