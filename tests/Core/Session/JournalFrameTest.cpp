/*
 * Checks the journal's binary layer from the bottom up: the CRC-32, the frame that wraps a payload
 * in its length and checksum, and the JSON payloads inside. The checksum is compared with known
 * values first, then its own table serves as the slow reference for long inputs. The frame tests
 * join encoded frames into journals, damage or cut them, and count what decode still returns. The
 * tests share no state, only the frame helper.
 */
#include "Core/Session/CRC32.h"
#include "Core/Session/JournalFrame.h"
#include "Core/Session/JournalHeader.h"
#include "Core/Session/JournalRecord.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

QByteArray frame(const QByteArray &payload)
{
    return JournalFrame::encode(payload).value();
}

TEST(JournalFrameTest, ChecksumIsTheStandardCRC32)
{
    // The register starts as all ones, so zero bytes do change it: 32 of them give 0x190A55AD
    // rather than 0.
    const struct {
        QByteArray bytes;
        quint32 checksum;
    } rows[] = {
        {"", 0},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {QByteArray(32, '\0'), 0x190A55ADu},
    };
    for (const auto &row : rows)
        EXPECT_EQ(CRC32::checksum(row.bytes), row.checksum) << row.bytes.toHex().constData();
    EXPECT_EQ(CRC32::table()[1], 0x77073096u);
    EXPECT_EQ(CRC32::table()[255], 0x2D02EF8Du);
}

TEST(JournalFrameTest, ChecksumOfEveryLengthAndAlignmentMatchesTheByteAtATimeTable)
{
    // Long inputs take a faster path than short ones; its seams (64- and 16-byte blocks, a tail,
    // an unaligned start) must not show in the result.
    QByteArray bytes(1100, Qt::Uninitialized);
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes[index] = char((index * 131 + 7) ^ (index >> 3));
    const auto &table = CRC32::table();
    for (const qsizetype start : {0, 1, 5}) {
        // Holds the running register before its final inversion, which is why the comparison flips
        // it with 0xFFFFFFFF. One table step per byte carries it from one end to the next.
        quint32 expected = 0xFFFFFFFFu;
        for (qsizetype end = start;; ++end) {
            ASSERT_EQ(CRC32::checksum(QByteArrayView(bytes).sliced(start, end - start)), expected ^ 0xFFFFFFFFu)
                << start << ".." << end;
            // Leaves before the step below would read bytes[1100], one past the last byte.
            if (end == bytes.size())
                break;
            expected = (expected >> 8) ^ table[(expected ^ quint8(bytes[end])) & 0xFFu];
        }
    }
}

TEST(JournalFrameTest, AChecksumTakenInPiecesIsTheWholesChecksum)
{
    QByteArray bytes(1100, Qt::Uninitialized);
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes[index] = char((index * 37 + 11) ^ (index >> 2));
    const quint32 whole = CRC32::checksum(bytes);
    // Cuts before, inside and after the 64- and 16-byte blocks of the faster path.
    for (const qsizetype cut : {0, 1, 15, 63, 64, 65, 500, 1099, 1100}) {
        const QByteArrayView all(bytes);
        // The second argument is the finished checksum of what came before. At cut 0 that is the
        // checksum of nothing, and at 1100 an empty rest must hand the earlier checksum back
        // unchanged.
        EXPECT_EQ(CRC32::checksum(all.sliced(cut), CRC32::checksum(all.first(cut))), whole) << cut;
    }
}

TEST(JournalFrameTest, AFrameIsLengthPayloadAndChecksumLittleEndian)
{
    // The checksum 0xCBF43926 is stored lowest byte first, as 26 39 F4 CB. Length and checksum add
    // eight bytes to a payload.
    EXPECT_EQ(frame("123456789"), QByteArray::fromHex("09000000") + "123456789" + QByteArray::fromHex("2639F4CB"));
    EXPECT_EQ(frame(""), QByteArray(8, '\0'));
    EXPECT_EQ(JournalFrame::readUInt32(QByteArray::fromHex("0001020304"), 1), 0x04030201u);
    EXPECT_EQ(JournalFrame::readUInt32(QByteArray::fromHex("00010203"), 1), std::nullopt);
    EXPECT_EQ(JournalFrame::readUInt32(QByteArray::fromHex("00010203"), -1), std::nullopt);
}

TEST(JournalFrameTest, DecodingKeepsTheSoundFramesBeforeTheFirstBadOne)
{
    const QByteArray a = frame("{\"a\":1}"), b = frame("{\"b\":2}"), c = frame("{\"c\":3}");
    QByteArray damagedChecksum = b;
    damagedChecksum[damagedChecksum.size() - 1] = char(damagedChecksum.back() ^ 0x01);
    QByteArray damagedPayload = b;
    // Bytes 0 to 3 are the length and byte 4 is the opening brace, so this changes the payload and
    // leaves its length at 7.
    damagedPayload[5] = 'x';
    const QByteArray claimsEverything = QByteArray::fromHex("FFFFFFFF") + QByteArray(16, 'z');
    // The frame needs 4 + 8 + 4 = 16 bytes and has 15, so checking room for the payload without
    // its checksum would not be enough.
    const QByteArray claimsOneMore = QByteArray::fromHex("08000000") + "12345678" + QByteArray(3, '\0');

    // Where the middle frame is damaged, the sound third one is dropped too, because decoding does
    // not search for a new start. The largest length tests the room check against wrapping:
    // 0xFFFFFFFF + 8 in 32 bits is 7, which would seem to fit in 8 bytes.
    const struct {
        const char *what;
        QByteArray data;
        qsizetype kept;
    } rows[] = {
        {"three frames", a + b + c, 3},
        {"fewer than 8 trailing bytes", a + b + "1234567", 2},
        {"a corrupt checksum in the middle", a + damagedChecksum + c, 1},
        {"a corrupt payload in the middle", a + damagedPayload + c, 1},
        {"a length past the end", a + claimsEverything, 1},
        {"a length one byte past the end", a + claimsOneMore, 1},
        {"the largest length there is, alone", QByteArray::fromHex("FFFFFFFF00000000"), 0},
        {"nothing", {}, 0},
    };
    for (const auto &row : rows) {
        const QList<QByteArray> payloads = JournalFrame::decode(row.data);
        ASSERT_EQ(payloads.size(), row.kept) << row.what;
        const QByteArray sound[] = {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"};
        for (qsizetype i = 0; i < payloads.size(); ++i)
            EXPECT_EQ(payloads[i], sound[i]) << row.what;
    }
}

TEST(JournalFrameTest, EveryCutOfAJournalKeepsItsWholeFrames)
{
    // The frames take 15, 8 and 319 bytes, so a cut at 22 keeps one frame, 23 keeps two and only
    // the full 342 keeps three.
    const QByteArray frames[] = {frame("{\"a\":1}"), frame(""), frame("{\"long\":\"" + QByteArray(300, 'x') + "\"}")};
    const QByteArray journal = frames[0] + frames[1] + frames[2];
    for (qsizetype cut = 0; cut <= journal.size(); ++cut) {
        qsizetype whole = 0;
        for (qsizetype end = 0; whole < 3 && end + frames[whole].size() <= cut; ++whole)
            end += frames[whole].size();
        EXPECT_EQ(JournalFrame::decode(journal.first(cut)).size(), whole) << cut;
    }
}

TEST(JournalFrameTest, HeaderAndRecordPayloads)
{
    const JournalHeader header{12, 70'000, 4'294'967'295u};
    const QByteArray headerJson = Json::writeCompact(header.toJson());
    EXPECT_TRUE(headerJson.contains("\"baseChecksum\":4294967295")) << headerJson.constData();
    EXPECT_EQ(JournalHeader::fromJson(Json::parseObject(headerJson).value()), header);

    const JournalRecord record{7, BufferEdit{3, 0, QStringLiteral("😀"), 8}};
    EXPECT_EQ(JournalRecord::fromJson(Json::parseObject(Json::writeCompact(record.toJson())).value()), record);

    // 2147483648 must pass and 4294967296 must fail, so the checksum needs the full unsigned
    // 32-bit range. Unknown keys and key order do not matter, but a missing, null or text value
    // fails.
    const struct {
        const char *json;
        bool decodes;
    } headers[] = {
        {R"({"baseRevision":1,"baseLength":2,"baseChecksum":2147483648})", true},
        {R"({"baseChecksum":0,"baseLength":2,"baseRevision":1,"other":null})", true},
        {R"({"baseRevision":1,"baseLength":2,"baseChecksum":4294967296})", false},
        {R"({"baseRevision":1,"baseLength":2,"baseChecksum":-1})", false},
        {R"({"baseRevision":1,"baseLength":2})", false},
        {R"({"baseRevision":null,"baseLength":2,"baseChecksum":0})", false},
        {R"({"baseRevision":1,"baseLength":"2","baseChecksum":0})", false},
    };
    for (const auto &row : headers)
        EXPECT_EQ(JournalHeader::fromJson(Json::parseObject(row.json).value()).has_value(), row.decodes) << row.json;

    const struct {
        const char *json;
        bool decodes;
    } records[] = {
        {R"({"base":7,"edit":{"location":0,"removed":0,"inserted":"","revision":8}})", true},
        {R"({"edit":{"location":0,"removed":0,"inserted":"","revision":8},"base":7,"x":[]})", true},
        {R"({"base":7,"edit":{"location":0,"removed":0,"revision":8}})", false},
        {R"({"base":7,"edit":null})", false},
        {R"({"edit":{"location":0,"removed":0,"inserted":"","revision":8}})", false},
        {R"({"base":"7","edit":{"location":0,"removed":0,"inserted":"","revision":8}})", false},
    };
    for (const auto &row : records)
        EXPECT_EQ(JournalRecord::fromJson(Json::parseObject(row.json).value()).has_value(), row.decodes) << row.json;
}

} // namespace
