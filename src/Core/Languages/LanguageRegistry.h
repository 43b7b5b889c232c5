#pragma once

#include "Core/Languages/LanguageDefinition.h"
#include "Core/Languages/LanguageLexicon.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <expected>
#include <memory>
#include <optional>
#include <span>

// The languages the editor knows, read once from the "languages.json" resource, and every
// question asked about them: by identifier, by file name, by "#!" line, for the Language menus,
// and the tokenizer's cached lexicons. After construction only the lexicon cache changes, so
// every other answer may be read from any thread without a lock.
class LanguageRegistry {
public:
    // One entry of the Language menus: an upper-cased initial and its languages.
    struct Group {
        QString initial;
        QList<LanguageDefinition> languages;
        friend bool operator==(const Group &, const Group &) = default;
    };

    // A row of the "#!" table: when `sought` occurs in the lower-cased line, `languageID`.
    struct InterpreterRow {
        QLatin1StringView sought;
        QLatin1StringView languageID;
    };

    // A whole file name that always selects a language, whether or not any entry lists it.
    struct SpecialFileName {
        QLatin1StringView fileName;
        QLatin1StringView languageID;
    };

    // The program's one registry, read on first use.
    static LanguageRegistry &shared();

    // A registry of its own over the language list at `path`, built exactly as `shared()` is;
    // for tests and tools, since the shared one reads its resource once per process.
    static std::unique_ptr<LanguageRegistry> fromFile(const QString &path);

    // Reads a language list. Any element that breaks the format makes the whole list unusable.
    [[nodiscard]] static std::expected<QList<LanguageDefinition>, LanguageDefinition::FormatError>
    readDefinitions(const QString &path);

    LanguageRegistry(const LanguageRegistry &) = delete;
    LanguageRegistry &operator=(const LanguageRegistry &) = delete;

    // Every definition, sorted by name (case-insensitively, in the user's locale).
    const QList<LanguageDefinition> &languages() const { return m_languages; }

    // The "normal" language of the list, or the built-in one.
    LanguageDefinition plainText() const;

    // Exactly `id`, case-sensitive.
    std::optional<LanguageDefinition> language(const QString &id) const;

    // The language a file name (the last component of a path) selects: a whole name listed
    // by a language, a dotfile's name without the dot, the special names, then the last
    // extension. Callers that need a language for every file take `plainText()` for none.
    std::optional<LanguageDefinition> definitionForFileName(const QString &fileName) const;
    bool recognizes(const QString &fileName) const;

    // The language an interpreter line ("#!/usr/bin/env python3") names, or none.
    std::optional<LanguageDefinition> languageForShebang(QStringView line) const;

    // The Language menus: every language but "normal", grouped by the upper-cased first
    // character of its name, groups in code-point order.
    QList<Group> groupedByInitial() const;

    // The lexicon of the definition's identifier, built on the first request and kept for the
    // life of the process. Any thread.
    std::shared_ptr<const LanguageLexicon> lexicon(const LanguageDefinition &definition) const;

    static std::span<const InterpreterRow> interpreterTable();
    static std::span<const SpecialFileName> specialFileNames();

private:
    explicit LanguageRegistry(QList<LanguageDefinition> loaded);

    // The shipped language list, or none when it is missing or broken.
    static std::optional<QList<LanguageDefinition>> loadFromBundle();

    QList<LanguageDefinition> m_languages;
    QHash<QString, LanguageDefinition> m_byExtension;
    QHash<QString, LanguageDefinition> m_byID;
    mutable QHash<QString, std::shared_ptr<const LanguageLexicon>> m_lexicons;
    mutable QMutex m_lexiconLock;
};
