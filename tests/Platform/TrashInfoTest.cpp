#include "Platform/TrashInfo.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(TrashInfoTest, EncodesEveryByteOfThePathButLettersDigitsAndSlashes)
{
    const QDateTime when(QDate(2024, 3, 9), QTime(7, 5, 2));
    const struct {
        QByteArray path;
        QByteArray written;
    } rows[] = {
        {"/home/ana/notes.txt", "/home/ana/notes.txt"},
        {"/home/ana/My Notes/100% done.md", "/home/ana/My%20Notes/100%25%20done.md"},
        {"/tmp/Grüße", "/tmp/Gr%C3%BC%C3%9Fe"},
        // Not UTF-8: the bytes come back as they were, whatever the name's encoding.
        {"/tmp/caf\xe9", "/tmp/caf%E9"},
        {"/tmp/two\nlines#?&=", "/tmp/two%0Alines%23%3F%26%3D"},
        {"kept-_.~(x)", "kept-_.~%28x%29"},
        {"relative/to top", "relative/to%20top"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TrashInfo({row.path, when}).text(),
                  "[Trash Info]\nPath=" + row.written + "\nDeletionDate=2024-03-09T07:05:02\n")
            << row.path.constData();
}

TEST(TrashInfoTest, GivesTheDeletionTimeInLocalTimeToTheSecond)
{
    // The tests run in UTC, so a moment elsewhere is written as it was in UTC.
    const QDateTime nineHoursAhead(QDate(2024, 12, 31), QTime(23, 30, 59, 999), QTimeZone(9 * 3600));
    EXPECT_EQ(TrashInfo({"/a", nineHoursAhead}).text(), "[Trash Info]\nPath=/a\nDeletionDate=2024-12-31T14:30:59\n");
}

} // namespace
