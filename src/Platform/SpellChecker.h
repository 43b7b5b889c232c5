#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// Spelling of natural-language text through Hunspell and the dictionaries the system installs
// (a pair "<name>.aff" and "<name>.dic", as Debian's hunspell-* packages put them under
// /usr/share/hunspell). One checker holds one dictionary.
//
// Any thread may use a checker. Hunspell is not re-entrant, so each call holds the checker's
// lock while it runs; the editor calls it on the main thread, for no more than a pane shows.
class SpellChecker {
public:
    // Where dictionaries are looked for: $HALVENOR_HUNSPELL_DIR when set, else /usr/share/hunspell.
    static QString defaultDirectory();
    // The dictionary for a locale name such as "de_CH" found in `directory`: the locale's own,
    // else one of its language ("de" or "de_DE" before other "de_…"), else "en_US". Empty
    // when not even that is installed.
    static QString dictionaryFor(const QString &localeName, const QString &directory);

    // A checker over dictionary `name` ("en_US") in `directory`; unavailable when its files
    // are missing or unreadable.
    explicit SpellChecker(const QString &name, const QString &directory = defaultDirectory());
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // The editor's checker: the dictionary for the system's locale, loaded on first use.
    static SpellChecker &shared();

    bool isAvailable() const;
    // The dictionary's name, empty when unavailable.
    QString dictionary() const;

    // Whether the dictionary knows `word` (true when the checker cannot judge it at all).
    bool isCorrect(QStringView word) const;
    // The misspelled words of `text`, in order, as ranges moved by `base`. Only words a reader
    // would call words are judged: a word with a digit or an underscore, one in capitals only
    // (an acronym), one with a capital inside (camelCase), a single letter, a word in a script
    // the dictionary does not write, and whatever lies in a web or e-mail address are left alone.
    QList<TextRange> misspelledRanges(QStringView text, qsizetype base = 0) const;
    // Up to `limit` corrections for `word`, best first.
    QStringList suggestions(QStringView word, int limit = 5) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
