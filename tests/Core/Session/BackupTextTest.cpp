#include "Core/Session/BackupText.h"

#include "Text/TextStorage.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texts whose UTF-8 depends on units that must be read together: pairs, lone surrogates at
// either end and in the middle, and characters of every UTF-8 length.
const QString samples[] = {
    QString(),
    QStringLiteral("plain ASCII\n"),
    QStringLiteral("é ü – ← 漢字 \U0001F600 end"),
    QStringLiteral("\U0001F600\U0001F601\U0001F602"),
    QStringView(u"lone high \xD83D then text").toString(),
    QStringView(u"lone low \xDE00 then text").toString(),
    QStringView(u"ends high \xD83D").toString(),
    QStringView(u"\xDE00 starts low").toString(),
    QStringView(u"\xD83D\xD83D\xDE00\xDE00").toString(),
};

// Valid text encodes as QString::toUtf8 encodes it; a lone surrogate becomes U+FFFD (toUtf8
// writes "?"), which reads back as the same number of UTF-16 units.
QByteArray utf8(const QString &text)
{
    return QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless).encode(text);
}

QByteArray bytesOf(const std::shared_ptr<const BackupText> &text)
{
    QByteArray joined;
    for (QByteArrayView piece : text->bytes())
        joined += piece;
    EXPECT_EQ(joined.size(), text->size());
    return joined;
}

std::shared_ptr<const BackupText> encoded(QStringView whole)
{
    return BackupText::encode({&whole, 1});
}

} // namespace

TEST(BackupTextTest, PiecesEncodeAsTheWholeTextWhereverTheyAreCut)
{
    EXPECT_EQ(utf8(samples[2]), samples[2].toUtf8());
    // Encoded whole, and in shares side by side, which split the units again elsewhere.
    for (const int shares : {1, 2, 3, 7}) {
        for (const QString &sample : samples) {
            const QStringView whole(sample);
            for (qsizetype first = 0; first <= whole.size(); ++first) {
                for (qsizetype second = first; second <= whole.size(); ++second) {
                    const std::vector<QStringView> pieces{whole.first(first), whole.sliced(first, second - first),
                                                          QStringView(), whole.sliced(second)};
                    const auto text = BackupText::encode(pieces, shares);
                    ASSERT_EQ(bytesOf(text), utf8(sample))
                        << qPrintable(sample) << " cut at " << first << ", " << second << " in " << shares;
                    ASSERT_EQ(text->utf16Length(), sample.size());
                }
            }
        }
    }
}

TEST(BackupTextTest, ALongTextIsEncodedInSharesAsAWhole)
{
    // Pairs and characters of every length throughout, so that shares meet inside pairs.
    QString text;
    while (text.size() < 3'000'000)
        text += QStringLiteral("a\U0001F600é漢\U0001F601\n");
    TextStorage storage(text);
    storage.replaceCharacters({1'500'001, 0}, QStringLiteral("x")).value();
    EXPECT_EQ(bytesOf(BackupText::of(storage)), utf8(storage.string()));
}

TEST(BackupTextTest, AStorageIsReadAcrossItsGap)
{
    TextStorage storage(QStringLiteral("before \U0001F600 after"));
    // Typing between the two halves of the pair leaves the gap between them.
    const qsizetype inside = storage.string().indexOf(QChar(0xDE00));
    storage.replaceCharacters({inside, 0}, QStringLiteral("x")).value();
    storage.replaceCharacters({inside, 1}, QString()).value();
    EXPECT_EQ(bytesOf(BackupText::of(storage)), storage.string().toUtf8());
}

TEST(BackupTextTest, TextsAliveTogetherKeepTheirOwnBytesAndMemoryIsReused)
{
    const QString large(200'000, u'a');
    const QString small = QStringLiteral("small \U0001F600");
    const char *reused = nullptr;
    {
        const auto first = encoded(large);
        reused = first->bytes().front().data();
        const auto second = encoded(small);
        EXPECT_NE(second->bytes().front().data(), reused);
        EXPECT_EQ(bytesOf(first), large.toUtf8());
        EXPECT_EQ(bytesOf(second), small.toUtf8());
    }
    // The larger of the two buffers given back serves the next text.
    const auto third = encoded(small);
    EXPECT_EQ(third->bytes().front().data(), reused);
    EXPECT_EQ(bytesOf(third), small.toUtf8());
}
