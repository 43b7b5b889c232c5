/*
 * Holds the built-in colour themes as tables of red, green and blue numbers and answers look-ups
 * over them. make() turns a table into a Theme, and each theme function builds its own on the
 * first call and returns that same object afterwards. all() copies them into one list, which the
 * light and dark lists filter and theme() searches by id. The hash at the end folds a whole theme,
 * token colours included, into one number.
 */
#include "Core/Appearance/Theme.h"

#include <QHash>

#include <array>
#include <utility>

namespace {

using Rgb = std::array<int, 3>;

// Components run from 0 to 255; a number outside that range gives an invalid colour.
QColor rgb(const Rgb &components)
{
    return QColor::fromRgb(components[0], components[1], components[2]);
}

// Filled by position from the tables below: the first triple is the background, the third the
// caret, the twelfth the indent guide. Reordering the fields still compiles but silently moves
// colours to other parts.
struct Interface {
    Rgb background, foreground, caret, selection, currentLine, gutterBackground,
        gutterForeground, gutterActiveForeground, invisibles, bracketMatch, findHighlight,
        indentGuide;
};

// Every kind but `plain`, in declaration order.
using TokenColours = std::array<std::pair<TokenKind, Rgb>, 16>;

// Builds a theme from its two tables. The token table has a fixed size of 16: an extra row does
// not compile, but a missing one does, and is then filled with the kind of value zero in black.
Theme make(const char *id, const char *name, bool isDark, const Interface &colours,
           const TokenColours &tokens)
{
    Theme theme;
    // The id and name are read as Latin-1, so other characters in these literals would come out
    // wrong.
    theme.id = QString::fromLatin1(id);
    theme.name = QString::fromLatin1(name);
    theme.isDark = isDark;
    theme.background = rgb(colours.background);
    theme.foreground = rgb(colours.foreground);
    theme.caret = rgb(colours.caret);
    theme.selection = rgb(colours.selection);
    theme.currentLine = rgb(colours.currentLine);
    theme.gutterBackground = rgb(colours.gutterBackground);
    theme.gutterForeground = rgb(colours.gutterForeground);
    theme.gutterActiveForeground = rgb(colours.gutterActiveForeground);
    theme.invisibles = rgb(colours.invisibles);
    theme.bracketMatch = rgb(colours.bracketMatch);
    theme.findHighlight = rgb(colours.findHighlight);
    theme.indentGuide = rgb(colours.indentGuide);
    // emplace() keeps the first entry of a kind, so a repeated row would be ignored and the kind
    // it displaced would be left without a colour.
    for (const auto &[kind, components] : tokens)
        theme.tokens.emplace(kind, rgb(components));
    return theme;
}

// Takes a running hash as seed, so calls can be chained. The colour model is mixed in beside the
// 64-bit RGBA value, so one shade held as RGB and as HSV gives different input.
size_t colourHash(const QColor &colour, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(colour.spec()),
                      static_cast<quint64>(colour.rgba64()));
}

} // namespace

// A kind without an entry takes the foreground. The tables leave out `plain`, so in the Paper
// theme it comes out as 36, 38, 42.
QColor Theme::color(TokenKind kind) const
{
    const auto found = tokens.find(kind);
    return found == tokens.end() ? foreground : found->second;
}

// The static is built once, even when several threads make the first call. Colours meant to match
// are repeated by hand: the caret and keywords both hold 20, 90, 156, and strings and characters
// share 138, 61, 87, so changing one leaves the other as it was.
const Theme &Theme::defaultLight()
{
    static const Theme theme = make(
        "paper-light", "Paper (Light)", false,
        {{251, 251, 252}, {36, 38, 42}, {20, 90, 156}, {215, 230, 247}, {242, 246, 250},
         {242, 243, 245}, {103, 108, 115}, {47, 51, 56}, {119, 124, 132}, {203, 221, 242},
         {245, 215, 142}, {216, 218, 223}},
        {{{TokenKind::comment, {71, 112, 82}},
          {TokenKind::string, {138, 61, 87}},
          {TokenKind::character, {138, 61, 87}},
          {TokenKind::number, {112, 70, 161}},
          {TokenKind::keyword, {20, 90, 156}},
          {TokenKind::keyword2, {119, 63, 134}},
          {TokenKind::type, {0, 105, 114}},
          {TokenKind::function, {118, 81, 0}},
          {TokenKind::preprocessor, {129, 72, 11}},
          {TokenKind::op, {52, 58, 64}},
          {TokenKind::tag, {132, 60, 60}},
          {TokenKind::attribute, {153, 72, 0}},
          {TokenKind::value, {63, 86, 166}},
          {TokenKind::heading, {23, 96, 149}},
          {TokenKind::inserted, {40, 107, 63}},
          {TokenKind::deleted, {163, 58, 58}}}});
    return theme;
}

// The old id "solarized-light" also leads here. The caret repeats the colour of types, 0, 103,
// 117.
const Theme &Theme::mistLight()
{
    static const Theme theme = make(
        "mist-light", "Mist (Light)", false,
        {{244, 247, 248}, {32, 39, 43}, {0, 103, 117}, {207, 228, 232}, {235, 242, 244},
         {233, 239, 241}, {93, 107, 114}, {39, 52, 58}, {108, 122, 128}, {197, 220, 225},
         {240, 213, 143}, {210, 222, 225}},
        {{{TokenKind::comment, {62, 107, 88}},
          {TokenKind::string, {132, 68, 93}},
          {TokenKind::character, {132, 68, 93}},
          {TokenKind::number, {103, 75, 155}},
          {TokenKind::keyword, {22, 91, 145}},
          {TokenKind::keyword2, {112, 66, 126}},
          {TokenKind::type, {0, 103, 117}},
          {TokenKind::function, {118, 80, 0}},
          {TokenKind::preprocessor, {122, 75, 18}},
          {TokenKind::op, {48, 56, 61}},
          {TokenKind::tag, {124, 64, 64}},
          {TokenKind::attribute, {142, 74, 18}},
          {TokenKind::value, {62, 87, 150}},
          {TokenKind::heading, {23, 95, 134}},
          {TokenKind::inserted, {40, 106, 67}},
          {TokenKind::deleted, {155, 62, 66}}}});
    return theme;
}

// Here the caret, keywords and headings hold one colour, 142, 197, 244. The dark flag passed to
// make() is what places the theme in darkThemes().
const Theme &Theme::defaultDark()
{
    static const Theme theme = make(
        "midnight-dark", "Midnight (Dark)", true,
        {{28, 29, 34}, {231, 231, 234}, {142, 197, 244}, {51, 71, 94}, {36, 38, 45},
         {34, 35, 41}, {147, 150, 159}, {225, 226, 230}, {110, 114, 123}, {59, 82, 109},
         {94, 81, 41}, {52, 54, 62}},
        {{{TokenKind::comment, {145, 182, 154}},
          {TokenKind::string, {231, 168, 188}},
          {TokenKind::character, {231, 168, 188}},
          {TokenKind::number, {201, 175, 233}},
          {TokenKind::keyword, {142, 197, 244}},
          {TokenKind::keyword2, {216, 164, 226}},
          {TokenKind::type, {127, 210, 216}},
          {TokenKind::function, {226, 193, 122}},
          {TokenKind::preprocessor, {232, 174, 119}},
          {TokenKind::op, {211, 214, 220}},
          {TokenKind::tag, {145, 190, 237}},
          {TokenKind::attribute, {240, 177, 132}},
          {TokenKind::value, {175, 194, 244}},
          {TokenKind::heading, {142, 197, 244}},
          {TokenKind::inserted, {146, 200, 159}},
          {TokenKind::deleted, {241, 152, 152}}}});
    return theme;
}

// The old id "monokai" leads here. The caret repeats the colour of types, 117, 211, 198.
const Theme &Theme::tideDark()
{
    static const Theme theme = make(
        "tide-dark", "Tide (Dark)", true,
        {{16, 34, 41}, {230, 239, 241}, {117, 211, 198}, {38, 75, 89}, {22, 42, 50},
         {22, 43, 51}, {143, 163, 170}, {225, 236, 239}, {95, 122, 130}, {45, 88, 102},
         {90, 81, 43}, {40, 64, 73}},
        {{{TokenKind::comment, {145, 189, 170}},
          {TokenKind::string, {240, 175, 156}},
          {TokenKind::character, {240, 175, 156}},
          {TokenKind::number, {208, 179, 240}},
          {TokenKind::keyword, {132, 202, 224}},
          {TokenKind::keyword2, {226, 167, 212}},
          {TokenKind::type, {117, 211, 198}},
          {TokenKind::function, {228, 194, 112}},
          {TokenKind::preprocessor, {242, 179, 127}},
          {TokenKind::op, {213, 227, 230}},
          {TokenKind::tag, {134, 201, 232}},
          {TokenKind::attribute, {240, 176, 131}},
          {TokenKind::value, {182, 198, 242}},
          {TokenKind::heading, {143, 212, 232}},
          {TokenKind::inserted, {143, 204, 164}},
          {TokenKind::deleted, {242, 155, 152}}}});
    return theme;
}

// The old id "obsidian" leads here. The caret repeats the colour of numbers, 205, 180, 239.
const Theme &Theme::plumDark()
{
    static const Theme theme = make(
        "plum-dark", "Plum (Dark)", true,
        {{37, 28, 41}, {241, 234, 242}, {205, 180, 239}, {75, 56, 85}, {45, 36, 50},
         {45, 35, 49}, {163, 151, 167}, {238, 231, 240}, {114, 95, 120}, {88, 66, 95},
         {98, 80, 45}, {66, 52, 72}},
        {{{TokenKind::comment, {167, 188, 162}},
          {TokenKind::string, {233, 175, 188}},
          {TokenKind::character, {233, 175, 188}},
          {TokenKind::number, {205, 180, 239}},
          {TokenKind::keyword, {158, 193, 242}},
          {TokenKind::keyword2, {224, 169, 216}},
          {TokenKind::type, {143, 208, 196}},
          {TokenKind::function, {230, 196, 135}},
          {TokenKind::preprocessor, {232, 177, 135}},
          {TokenKind::op, {222, 211, 226}},
          {TokenKind::tag, {166, 196, 239}},
          {TokenKind::attribute, {241, 178, 139}},
          {TokenKind::value, {191, 197, 243}},
          {TokenKind::heading, {168, 200, 243}},
          {TokenKind::inserted, {153, 200, 161}},
          {TokenKind::deleted, {241, 158, 165}}}});
    return theme;
}

// The list holds copies, so an entry has another address than the object its own function returns;
// compare themes by id or value, not by pointer. A new theme must be added here to be found by
// theme() or to appear in the filtered lists.
const QList<Theme> &Theme::all()
{
    static const QList<Theme> themes{defaultLight(), mistLight(), defaultDark(), tideDark(),
                                     plumDark()};
    return themes;
}

const QList<Theme> &Theme::lightThemes()
{
    // The filter runs once, on the first call, and keeps the order of all(): Paper, then Mist.
    static const QList<Theme> themes = [] {
        QList<Theme> light;
        for (const Theme &theme : all())
            if (!theme.isDark)
                light.append(theme);
        return light;
    }();
    return themes;
}

// Gives Midnight, Tide and Plum, in that order, filtered once like the light list.
const QList<Theme> &Theme::darkThemes()
{
    static const QList<Theme> themes = [] {
        QList<Theme> dark;
        for (const Theme &theme : all())
            if (theme.isDark)
                dark.append(theme);
        return dark;
    }();
    return themes;
}

// Finds a theme by its present id or by an old one, and returns a copy. An unknown id gives
// nothing, so the choice of a fallback is the caller's.
std::optional<Theme> Theme::theme(const QString &id)
{
    // The targets are read from the themes themselves, so changing a theme's id keeps its old name
    // working.
    static const QHash<QString, QString> legacyIDs{
        {QStringLiteral("default-light"), defaultLight().id},
        {QStringLiteral("solarized-light"), mistLight().id},
        {QStringLiteral("default-dark"), defaultDark().id},
        {QStringLiteral("monokai"), tideDark().id},
        {QStringLiteral("obsidian"), plumDark().id},
    };
    // An id missing from the table stands for itself: "monokai" becomes "tide-dark", while
    // "paper-light" passes through unchanged.
    const QString wanted = legacyIDs.value(id, id);
    for (const Theme &theme : all())
        if (theme.id == wanted)
            return theme;
    return std::nullopt;
}

size_t qHash(const Theme &theme, size_t seed) noexcept
{
    size_t hash = qHashMulti(seed, theme.id, theme.name, theme.isDark);
    // Each result seeds the next, so the position of a colour counts: swapping background and
    // foreground changes the input of the hash.
    for (const QColor *colour :
         {&theme.background, &theme.foreground, &theme.caret, &theme.selection,
          &theme.currentLine, &theme.gutterBackground, &theme.gutterForeground,
          &theme.gutterActiveForeground, &theme.invisibles, &theme.bracketMatch,
          &theme.findHighlight, &theme.indentGuide})
        hash = colourHash(*colour, hash);
    // The sum is the same whatever order the entries are visited in. Each colour is seeded with
    // its kind, so two kinds that swap colours still add different terms. Unsigned overflow simply
    // wraps.
    size_t tokens = 0;
    for (const auto &[kind, colour] : theme.tokens)
        tokens += colourHash(colour, qHash(static_cast<int>(kind)));
    return qHashMulti(hash, tokens);
}
