/*
 * Holds the streaming writer's Base64 path to the plain one: base64String() must give the same
 * bytes as encoding first and writing the result as a string. Calls follow the nesting of the
 * output, with key() before each member's value, and take() hands over the finished text at the
 * end.
 */
#include "Platform/JsonWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriterTest, bytesAsBase64AreTheStringTheirTextWouldBeInEitherSlashStyle)
{
    // Bytes whose Base64 has every character that is no letter or digit: "+", "/" and "=".
    const QByteArray bytes = QByteArray::fromHex("fbffbf00");
    // The first three bytes give "+/+/", the single one left gives "AA==".
    ASSERT_EQ(bytes.toBase64(), "+/+/AA==");
    for (const bool escapeSlashes : {false, true}) {
        for (const auto layout : {JsonWriter::Layout::compact, JsonWriter::Layout::pretty}) {
            JsonWriter encoded(layout, escapeSlashes);
            JsonWriter spelled(layout, escapeSlashes);
            for (JsonWriter *writer : {&encoded, &spelled}) {
                writer->beginObject();
                writer->key(u"a"_qs);
            }
            encoded.base64String(bytes);
            spelled.string(QString::fromLatin1(bytes.toBase64()));
            for (JsonWriter *writer : {&encoded, &spelled}) {
                // A second member after the value shows that both calls leave the writer in the
                // same state, comma included.
                writer->key(u"b"_qs);
                writer->base64String({});
                writer->endObject();
            }
            const QByteArray written = encoded.take();
            EXPECT_EQ(written, spelled.take());
            EXPECT_EQ(written.contains("\\/"), escapeSlashes) << written.toStdString();
        }
    }
}

TEST(JsonWriterTest, megabytesAsBase64AreEncodedInPartsThatMeetExactly)
{
    // The three sizes leave 1, 0 and 2 bytes over when divided by 3, so the ending is "==",
    // nothing and "=" in turn.
    QByteArray bytes(5 * 1024 * 1024 + 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes[index] = char((index * 131 + index / 7) & 0xff);
    for (const qsizetype size : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        JsonWriter writer(JsonWriter::Layout::compact, false);
        writer.base64String(QByteArrayView(bytes).first(size));
        EXPECT_EQ(writer.take(), '"' + bytes.first(size).toBase64() + '"') << size;
    }
}

} // namespace
