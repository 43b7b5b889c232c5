#pragma once

#include "Core/Languages/TokenKind.h"

#include <QColor>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The full set of colours of the editor: its surfaces and marks, and one colour per token kind.
// Five themes are built in and none are made by the user, so a theme is an immutable value that
// panes copy and compare to tell whether what they painted is still current.
struct Theme {
    QString id;
    QString name;
    bool isDark = false;
    QColor background;
    QColor foreground;
    QColor caret;
    QColor selection;
    QColor currentLine;
    QColor gutterBackground;
    QColor gutterForeground;
    QColor gutterActiveForeground;
    QColor invisibles;
    QColor bracketMatch;
    QColor findHighlight;
    QColor indentGuide;
    // `plain` has no entry in the built-in themes: such text keeps `foreground`.
    std::map<TokenKind, QColor> tokens;

    bool operator==(const Theme &) const = default;

    // The colour a token of `kind` is drawn in: its entry in `tokens`, else `foreground`.
    QColor color(TokenKind kind) const;

    static const Theme &defaultLight();
    static const Theme &mistLight();
    static const Theme &defaultDark();
    static const Theme &tideDark();
    static const Theme &plumDark();

    // The five, light ones first: defaultLight, mistLight, defaultDark, tideDark, plumDark.
    static const QList<Theme> &all();
    static const QList<Theme> &lightThemes();
    static const QList<Theme> &darkThemes();

    // The built-in theme with this id, compared exactly; ids of themes from earlier versions
    // find the theme that replaced them, so old preferences keep working.
    static std::optional<Theme> theme(const QString &id);
};

// Entries of `tokens` count regardless of their order.
size_t qHash(const Theme &theme, size_t seed = 0) noexcept;
