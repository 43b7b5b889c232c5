#pragma once

#include "Core/Documents/DocumentSymbol.h"
#include "Core/Languages/LanguageDefinition.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>

// The symbol list of a document: a short table of regular expressions per language, matched over
// the text. There is no parser; a table is the whole of a language's notion of a symbol.
//
// Any thread, several at once: the compiled patterns are cached per language behind a lock and
// each extraction matches with its own clones of them.
namespace SymbolExtractor {

// Only this much of a text is searched; a match that would need text beyond it is not found.
inline constexpr qsizetype searchLimit = 2'000'000;

// Patterns run over whatever the user opens, and a few of them can backtrack for minutes on
// unlucky text. Each pattern gets this much of its thread's processor time over the whole text
// (so a busy machine finds the same symbols, only later); when it runs out, the symbols it found
// so far stay and the next pattern starts afresh.
inline constexpr std::chrono::milliseconds patternTimeBudget{200};

// How the patterns meet the text. `screened` starts the engine only at line starts that pass a
// cheap test of the pattern's necessary conditions, which makes a large file several times
// faster; `exhaustive` leaves every position to the engine. Both find the same symbols.
enum class Search { screened, exhaustive };

// The symbols of `in`, by the table of `language`'s id (the generic table for an id found in
// none), ordered by location; symbols at one location keep table order. Never fails: a language
// without usable patterns gives none.
QList<DocumentSymbol> symbols(QStringView in, const LanguageDefinition &language, Search search = Search::screened);

// The 1-based line of offset `at`. Lines end at "\n", "\r", "\r\n", U+0085, U+2028 and U+2029;
// an offset on a line's terminator belongs to that line. Find in files asks it too.
qint64 lineNumber(QStringView text, qint64 at);

} // namespace SymbolExtractor
