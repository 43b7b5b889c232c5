/*
 * Tests the navigation history through a compact text notation, so that a row shows the state
 * before and after an operation. One helper parses a history from text, another writes it back,
 * and the tests compare the written form after recording or normalising. Parsing sets places and
 * position directly, without going through record, which lets the tables start from states such as
 * a history with no current place.
 */
#include "Core/Panes/NavigationHistory.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// Places are written "A:a" (document A showing file a), "A" (document A without a file), ":a"
// (file a alone) or "-" (neither); a history lists its places with the current one in brackets.
NavigationPlace place(const QString &token)
{
    NavigationPlace result;
    if (token == "-")
        return result;
    const QStringList parts = token.split(':');
    // The letter's character code becomes the first field of the identifier and the rest is zero,
    // so "A" gives the same identifier wherever it is written. Only the first character counts.
    if (!parts[0].isEmpty())
        result.documentID = QUuid(parts[0][0].unicode(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // ":a" splits into an empty part and "a", which leaves the document unset and still gives the
    // file "/a".
    if (parts.size() > 1)
        result.url = QUrl::fromLocalFile("/" + parts[1]);
    return result;
}

NavigationHistory history(const char *text)
{
    NavigationHistory result;
    // Skipping empty parts makes an empty text a history without places.
    for (QString token : QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts)) {
        if (token.startsWith('[')) {
            // Taken before the append, so the current size is the index this place is about to
            // get. Without brackets the position stays unset.
            result.position = result.places.size();
            token = token.mid(1, token.size() - 2);
        }
        result.places.append(place(token));
    }
    return result;
}

std::string written(const NavigationHistory &history)
{
    QStringList tokens;
    for (qsizetype index = 0; index < history.places.size(); ++index) {
        const NavigationPlace &place = history.places[index];
        QString token = place.documentID ? QString(QChar(char16_t(place.documentID->data1))) : QString();
        if (place.url)
            token += ":" + place.url->fileName();
        // Replaces whatever was built above, so a place that cannot be reached is written like an
        // empty one.
        if (!place.isReachable())
            token = "-";
        tokens.append(history.position == index ? "[" + token + "]" : token);
    }
    return tokens.join(' ').toStdString();
}

TEST(NavigationHistoryTest, Record)
{
    const struct {
        const char *before;
        const char *recorded;
        bool changed;
        const char *after;
    } rows[] = {
        {"", "A:a", true, "[A:a]"},
        {"[A:a]", "A:a", false, "[A:a]"},
        {"[A:a]", "A:b", true, "[A:b]"}, // saved under a new name
        {"[:a]", ":a", false, "[:a]"},
        {"[:a]", "B:a", true, "[B:a]"},
        {"[A:a]", ":a", true, "[:a]"},
        {"[A:a]", "B:a", true, "A:a [B:a]"}, // two documents, one file
        {"[A:a] B:b", "B:b", true, "A:a [B:b]"},
        {"A:a [B:b] C:c", "D:d", true, "A:a B:b [D:d]"},
        {"[A:a]", "-", false, "[A:a]"},
        {"A:a B:b", "C:c", true, "[C:c]"},
    };
    // A recorded place replaces the current one if it is the same document under another file, or
    // the same file where one side has no document. Otherwise the places after the current one are
    // dropped and the new one is appended: "A:a [B:b] C:c" with "D:d" gives "A:a B:b [D:d]". With
    // no current place, as in "A:a B:b", nothing earlier is kept.
    for (const auto &row : rows) {
        NavigationHistory subject = history(row.before);
        EXPECT_EQ(subject.record(place(row.recorded)), row.changed) << row.before << " + " << row.recorded;
        EXPECT_EQ(written(subject), row.after) << row.before << " + " << row.recorded;
    }
}

TEST(NavigationHistoryTest, RecordKeepsTheNewestFifty)
{
    NavigationHistory subject;
    // Records one place more than the limit, so "/file0" is pushed out and "/file1" becomes the
    // first. The position has to move down with the places and end on the last index.
    for (int index = 0; index <= NavigationHistory::limit; ++index)
        subject.record({std::nullopt, QUrl::fromLocalFile(QString("/file%1").arg(index))});
    EXPECT_EQ(subject.places.size(), NavigationHistory::limit);
    EXPECT_EQ(subject.places.first().url, QUrl::fromLocalFile("/file1"));
    EXPECT_EQ(subject.position, NavigationHistory::limit - 1);
}

TEST(NavigationHistoryTest, Normalise)
{
    const struct {
        const char *before;
        const char *after;
    } rows[] = {
        {"", ""},
        {"A:a B:b", "[A:a] B:b"},
        {"A:a :a [C:c]", "A:a [C:c]"},
        {"A:a [:a] C:c", "A:a [C:c]"},
        {"A:b [A:a] B:b", "A:b [B:b]"}, // one document under two names
        {"- [A:a] -", "[A:a]"},
        {"A:a B:b [-]", "A:a [B:b]"},
        {"[-]", ""},
    };
    // Of neighbours that stand for the same place the earlier one stays. If the current place is
    // removed, the next one left takes over, as C:c does in "A:a [:a] C:c". With none after it the
    // last one does, as in "A:a B:b [-]".
    for (const auto &row : rows) {
        NavigationHistory subject = history(row.before);
        subject.normalise();
        EXPECT_EQ(written(subject), row.after) << row.before;
        EXPECT_EQ(subject.position.has_value(), !subject.places.isEmpty()) << row.before;
    }
}

TEST(NavigationHistoryTest, TravelAndEquality)
{
    EXPECT_FALSE(history("[A:a] B:b").canGoBack());
    EXPECT_TRUE(history("[A:a] B:b").canGoForward());
    EXPECT_TRUE(history("A:a [B:b]").canGoBack());
    EXPECT_FALSE(history("A:a [B:b]").canGoForward());
    // Without a current place there is nothing to go back from, even though two places are held.
    EXPECT_FALSE(history("A:a B:b").canGoBack());
    EXPECT_NE(history("A:a B:b"), history("[A:a] B:b"));
    EXPECT_NE(history("[A:a] B:b"), history("A:a [B:b]"));
    EXPECT_EQ(history("A:a [B:b]"), history("A:a [B:b]"));
}

} // namespace
