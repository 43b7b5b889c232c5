/*
 * Pins down the built-in themes: each colour, the names and lists, the lookup by id, and equality
 * with hashing. The expected colours are a table of text parsed by the test, so a changed colour
 * in a theme has to be changed here as well. Roles named in `interfaceColours` are compared with
 * fields of Theme, the others with its table of token colours.
 */
#include "Core/Appearance/Theme.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace {

// Every colour of every built-in theme, "role=#rrggbb", in the order of the colour tables.
struct ThemeColours {
    const char *id;
    // Entries are parted by exactly one space, so each piece of the literal except the last ends
    // in one.
    const char *colours;
};

// Each theme has 28 entries: 12 for the interface, then 16 for kinds of token.
const ThemeColours expectedColours[] = {
    {"paper-light",
        "background=#fbfbfc foreground=#24262a caret=#145a9c selection=#d7e6f7 "
        "currentLine=#f2f6fa gutterBackground=#f2f3f5 gutterForeground=#676c73 "
        "gutterActiveForeground=#2f3338 invisibles=#777c84 bracketMatch=#cbddf2 "
        "findHighlight=#f5d78e indentGuide=#d8dadf comment=#477052 string=#8a3d57 "
        "character=#8a3d57 number=#7046a1 keyword=#145a9c keyword2=#773f86 "
        "type=#006972 function=#765100 preprocessor=#81480b op=#343a40 tag=#843c3c "
        "attribute=#994800 value=#3f56a6 heading=#176095 inserted=#286b3f "
        "deleted=#a33a3a"},
    {"mist-light",
        "background=#f4f7f8 foreground=#20272b caret=#006775 selection=#cfe4e8 "
        "currentLine=#ebf2f4 gutterBackground=#e9eff1 gutterForeground=#5d6b72 "
        "gutterActiveForeground=#27343a invisibles=#6c7a80 bracketMatch=#c5dce1 "
        "findHighlight=#f0d58f indentGuide=#d2dee1 comment=#3e6b58 string=#84445d "
        "character=#84445d number=#674b9b keyword=#165b91 keyword2=#70427e "
        "type=#006775 function=#765000 preprocessor=#7a4b12 op=#30383d tag=#7c4040 "
        "attribute=#8e4a12 value=#3e5796 heading=#175f86 inserted=#286a43 "
        "deleted=#9b3e42"},
    {"midnight-dark",
        "background=#1c1d22 foreground=#e7e7ea caret=#8ec5f4 selection=#33475e "
        "currentLine=#24262d gutterBackground=#222329 gutterForeground=#93969f "
        "gutterActiveForeground=#e1e2e6 invisibles=#6e727b bracketMatch=#3b526d "
        "findHighlight=#5e5129 indentGuide=#34363e comment=#91b69a string=#e7a8bc "
        "character=#e7a8bc number=#c9afe9 keyword=#8ec5f4 keyword2=#d8a4e2 "
        "type=#7fd2d8 function=#e2c17a preprocessor=#e8ae77 op=#d3d6dc tag=#91beed "
        "attribute=#f0b184 value=#afc2f4 heading=#8ec5f4 inserted=#92c89f "
        "deleted=#f19898"},
    {"tide-dark",
        "background=#102229 foreground=#e6eff1 caret=#75d3c6 selection=#264b59 "
        "currentLine=#162a32 gutterBackground=#162b33 gutterForeground=#8fa3aa "
        "gutterActiveForeground=#e1ecef invisibles=#5f7a82 bracketMatch=#2d5866 "
        "findHighlight=#5a512b indentGuide=#284049 comment=#91bdaa string=#f0af9c "
        "character=#f0af9c number=#d0b3f0 keyword=#84cae0 keyword2=#e2a7d4 "
        "type=#75d3c6 function=#e4c270 preprocessor=#f2b37f op=#d5e3e6 tag=#86c9e8 "
        "attribute=#f0b083 value=#b6c6f2 heading=#8fd4e8 inserted=#8fcca4 "
        "deleted=#f29b98"},
    {"plum-dark",
        "background=#251c29 foreground=#f1eaf2 caret=#cdb4ef selection=#4b3855 "
        "currentLine=#2d2432 gutterBackground=#2d2331 gutterForeground=#a397a7 "
        "gutterActiveForeground=#eee7f0 invisibles=#725f78 bracketMatch=#58425f "
        "findHighlight=#62502d indentGuide=#423448 comment=#a7bca2 string=#e9afbc "
        "character=#e9afbc number=#cdb4ef keyword=#9ec1f2 keyword2=#e0a9d8 "
        "type=#8fd0c4 function=#e6c487 preprocessor=#e8b187 op=#ded3e2 tag=#a6c4ef "
        "attribute=#f1b28b value=#bfc5f3 heading=#a8c8f3 inserted=#99c8a1 "
        "deleted=#f19ea5"},
};

// Pairs a role's name with a pointer to its field, so a loop can read the field by name. A new
// interface colour needs an entry here, or its role is taken for a token kind and not found.
const std::map<QString, QColor Theme::*> interfaceColours{
    {"background", &Theme::background},
    {"foreground", &Theme::foreground},
    {"caret", &Theme::caret},
    {"selection", &Theme::selection},
    {"currentLine", &Theme::currentLine},
    {"gutterBackground", &Theme::gutterBackground},
    {"gutterForeground", &Theme::gutterForeground},
    {"gutterActiveForeground", &Theme::gutterActiveForeground},
    {"invisibles", &Theme::invisibles},
    {"bracketMatch", &Theme::bracketMatch},
    {"findHighlight", &Theme::findHighlight},
    {"indentGuide", &Theme::indentGuide},
};

// Keeps the order of the list, so the comparisons below check order as well as content.
QStringList ids(const QList<Theme> &themes)
{
    QStringList result;
    for (const Theme &theme : themes)
        result.append(theme.id);
    return result;
}

TEST(ThemeTest, EveryColourOfEveryBuiltInTheme)
{
    for (const ThemeColours &expected : expectedColours) {
        const std::optional<Theme> theme = Theme::theme(QString::fromLatin1(expected.id));
        ASSERT_TRUE(theme) << expected.id;
        const QStringList entries = QString::fromLatin1(expected.colours).split(' ');
        // `split` keeps empty parts, so a doubled space gives more than 28 entries and a missing
        // one gives fewer.
        ASSERT_EQ(entries.size(), 28);
        qsizetype tokenEntries = 0;
        for (const QString &entry : entries) {
            // "caret=#145a9c" gives the role "caret" and the colour "#145a9c".
            const QString role = entry.section('=', 0, 0);
            const QColor colour(entry.section('=', 1));
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(theme->id, role).toStdString());
            if (const auto field = interfaceColours.find(role); field != interfaceColours.end()) {
                // The brackets are needed: the call of a member pointer binds more loosely than
                // the dereference of the optional reads.
                EXPECT_EQ((*theme).*(field->second), colour);
                continue;
            }
            ++tokenEntries;
            // Stays false when no token kind bears the role's name, so a misspelt role fails the
            // test and is not passed over.
            bool found = false;
            for (TokenKind kind : TokenKinds::allCases) {
                if (TokenKinds::name(kind) != role)
                    continue;
                found = true;
                // Asserted before the lookup below, which needs the kind to be there.
                ASSERT_TRUE(theme->tokens.contains(kind));
                EXPECT_EQ(theme->tokens.at(kind), colour);
            }
            EXPECT_TRUE(found);
        }
        // 28 entries less the 12 of the interface leave 16. As the theme's own table must have
        // that size too, it cannot hold a kind the expected text leaves out.
        EXPECT_EQ(tokenEntries, 16);
        EXPECT_EQ(theme->tokens.size(), 16u);
        // Plain text has no entry of its own; `color` falls back to the foreground for it.
        EXPECT_FALSE(theme->tokens.contains(TokenKind::plain));
        EXPECT_EQ(theme->color(TokenKind::plain), theme->foreground);
        // Strings and characters share a colour in every built-in theme.
        EXPECT_EQ(theme->tokens.at(TokenKind::string), theme->tokens.at(TokenKind::character));
        // QColor compares the colour model along with the values, so a theme colour given in
        // another model would differ from the parsed one even if it looked the same.
        EXPECT_EQ(theme->background.spec(), QColor::Rgb);
        EXPECT_EQ(theme->background.alpha(), 255);
    }
}

TEST(ThemeTest, BuiltInsAndTheirLists)
{
    // The accessors and the texts are matched by hand, so a mix-up between two accessors shows.
    struct Row {
        const Theme &theme;
        const char *id;
        const char *name;
        bool isDark;
    };
    const Row rows[] = {
        {Theme::defaultLight(), "paper-light", "Paper (Light)", false},
        {Theme::mistLight(), "mist-light", "Mist (Light)", false},
        {Theme::defaultDark(), "midnight-dark", "Midnight (Dark)", true},
        {Theme::tideDark(), "tide-dark", "Tide (Dark)", true},
        {Theme::plumDark(), "plum-dark", "Plum (Dark)", true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.theme.id, QLatin1String(row.id));
        EXPECT_EQ(row.theme.name, QLatin1String(row.name));
        EXPECT_EQ(row.theme.isDark, row.isDark) << row.id;
    }
    // Light themes come before dark ones, and the two lists below are the parts of this one in the
    // same order.
    EXPECT_EQ(ids(Theme::all()), QStringList({"paper-light", "mist-light", "midnight-dark",
                                              "tide-dark", "plum-dark"}));
    EXPECT_EQ(ids(Theme::lightThemes()), QStringList({"paper-light", "mist-light"}));
    EXPECT_EQ(ids(Theme::darkThemes()), QStringList({"midnight-dark", "tide-dark", "plum-dark"}));
    // The caret repeats a token colour, though not the same kind in each theme: keyword in this
    // one, type in the next.
    EXPECT_EQ(Theme::defaultLight().tokens.at(TokenKind::keyword), Theme::defaultLight().caret);
    EXPECT_EQ(Theme::tideDark().tokens.at(TokenKind::type), Theme::tideDark().caret);
}

TEST(ThemeTest, LookUpByIdAndEarlierIds)
{
    // Present ids find themselves and earlier ids find the theme that took their place: "monokai"
    // gives "tide-dark". Case counts, so "Paper-Light" finds nothing, and neither does the empty
    // id. "solarized-dark" finds nothing either, although "solarized-light" is known.
    const struct {
        const char *asked;
        const char *found; // nullptr: none
    } rows[] = {
        {"paper-light", "paper-light"},   {"default-light", "paper-light"},
        {"solarized-light", "mist-light"}, {"default-dark", "midnight-dark"},
        {"monokai", "tide-dark"},         {"tide-dark", "tide-dark"},
        {"obsidian", "plum-dark"},        {"Paper-Light", nullptr},
        {"", nullptr},                    {"solarized-dark", nullptr},
    };
    for (const auto &row : rows) {
        const std::optional<Theme> theme = Theme::theme(QString::fromLatin1(row.asked));
        if (!row.found) {
            EXPECT_FALSE(theme) << row.asked;
            continue;
        }
        ASSERT_TRUE(theme) << row.asked;
        EXPECT_EQ(theme->id, QLatin1String(row.found));
    }
}

TEST(ThemeTest, EqualityAndHashCoverEveryField)
{
    const Theme copy = Theme::tideDark();
    EXPECT_EQ(copy, Theme::tideDark());
    EXPECT_EQ(qHash(copy), qHash(Theme::tideDark()));

    // Three copies, each with one change: an interface colour, the colour of a token, and an added
    // entry in the token table.
    Theme surface = copy;
    surface.indentGuide = QColor(0, 0, 0);
    Theme token = copy;
    token.tokens[TokenKind::deleted] = QColor(0, 0, 0);
    Theme plain = copy;
    // This entry changes no colour on screen, since plain text takes the foreground anyway. The
    // themes still count as different, because the tables are compared and not what `color`
    // returns.
    plain.tokens[TokenKind::plain] = copy.foreground;
    for (const Theme &changed : {surface, token, plain}) {
        EXPECT_NE(changed, copy);
        // Unequal values may in general share a hash. Asking for different ones here shows that
        // the changed part goes into the hash at all.
        EXPECT_NE(qHash(changed), qHash(copy));
    }

    // A set uses the hash and equality together, so a size of 5 means that no two built-in themes
    // are taken for the same.
    QSet<Theme> distinct;
    for (const Theme &theme : Theme::all())
        distinct.insert(theme);
    EXPECT_EQ(distinct.size(), 5);
}

} // namespace
