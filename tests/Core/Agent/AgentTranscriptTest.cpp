/*
 * Checks how a conversation is turned into JSON, read back and kept in one file per window scope.
 * The first tests work on bytes alone, through encoded() and decoded(); the later ones go through
 * AgentTranscriptStore and look at the folder it leaves behind. Saves and removals may still be
 * under way when the call returns, so the tests call waitForWrites() before they look at files.
 * The builders at the top make either a full transcript or small JSON texts that can be spoiled in
 * one place.
 */
#include "Core/Agent/AgentTranscript.h"
#include "Core/Agent/AgentTranscriptStore.h"

#include "Platform/Json.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"
#include "support/ValuePrinting.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace AgentTranscriptTests {

using Kind = AgentBlock::Kind;
using Role = AgentMessage::Role;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// path that cannot be examined gives 0, which matches none of the modes expected below.
mode_t permissions(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Each call makes a new identifier, so two blocks with the same text still differ.
AgentBlock block(Kind kind, const QString &text, std::optional<QString> title = std::nullopt, bool isError = false)
{
    return AgentBlock{QUuid::createUuid(), kind, std::move(title), text, isError};
}

// Every field present, in every case of every kind.
AgentTranscript fullTranscript()
{
    // The odd 123 milliseconds show whether the date keeps its fraction: 1,766,170,000.123 s less
    // the 978,307,200 s between 1970 and 2001 is the 787,862,800.123 expected in the file.
    AgentMessage question{QUuid::createUuid(), Role::user, {block(Kind::text, QStringLiteral("What is in \"a\"?\n"))},
                          std::nullopt, QStringLiteral("Saved a.txt"),
                          QDateTime::fromMSecsSinceEpoch(1'766'170'000'123, Qt::UTC)};
    // Holds the remaining roles and kinds of block, quotes inside a text, a character outside the
    // basic plane, and a date 5 ms before 1970, which is negative in either way of counting.
    AgentMessage answer{QUuid::createUuid(),
                        Role::assistant,
                        {block(Kind::thinking, QStringLiteral("Let me look.")),
                         block(Kind::toolUse, QStringLiteral("tab: a.txt"), QStringLiteral("mcp__halvenor__read_lines")),
                         block(Kind::toolResult, QStringLiteral("{\"error\":\"No tab\"}"), QStringLiteral("read_lines"), true),
                         block(Kind::text, QStringLiteral("Nothing \u2014 \U0001F600"))},
                        QStringLiteral("msg_01"),
                        std::nullopt,
                        QDateTime::fromMSecsSinceEpoch(-5, Qt::UTC)};
    // A message without blocks, dated at the very start of 2001, so its date in the file is 0.
    // Zero must not be mistaken for an absent date.
    AgentMessage notice{QUuid::createUuid(), Role::notice, {}, std::nullopt, std::nullopt,
                        QDateTime::fromMSecsSinceEpoch(978'307'200'000, Qt::UTC)};
    // 0.1 + 0.2 is 0.30000000000000004 as a double; it comes back equal only if the number is
    // written with enough digits.
    return AgentTranscript{1, {question, answer, notice}, QStringLiteral("sess-1"), 0.1 + 0.2,
                           AgentModelChoice{QStringLiteral("opus"), std::nullopt}, QStringLiteral("/home/a/project")};
}

// For transcripts that must have a JSON form. It returns a value, so it cannot use ASSERT; after a
// failure it goes on with empty bytes, which the caller's own check then meets.
QByteArray encoded(const AgentTranscript &transcript)
{
    const std::optional<QByteArray> bytes = transcript.encoded();
    EXPECT_TRUE(bytes);
    return bytes.value_or(QByteArray());
}

// The cases below spoil this by replacing a piece of it. "\"text\"," with its comma matches only
// the kind's value, as the key of the same name is followed by a colon, and "\"t\"" matches only
// the text itself.
const char *const validBlock = R"({"id":"6f1c2a9e-1b7d-4c11-9e0f-0a5d3c2b1e44","kind":"text","text":"t","isError":false})";

QByteArray fileWith(const QByteArray &message)
{
    return R"({"version":1,"messages":[)" + message + "]}";
}

// The date argument carries its own leading comma, so passing "" drops the key altogether and
// still leaves well-formed JSON.
QByteArray messageWith(const QByteArray &blocks, const QByteArray &role = "user", const QByteArray &date = ",\"date\":3.5")
{
    return R"({"id":"0A5D3C2B-1B7D-4C11-9E0F-6F1C2A9E1E44","role":")" + role + R"(","blocks":[)" + blocks + "]" + date + "}";
}

class AgentTranscriptTest : public IsolatedTest {
protected:
    QString folder() const { return pathFor(QStringLiteral("data/Conversations")); }
    // Hidden files are listed too, so a temporary file left behind by a write would show up in the
    // counts.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    WindowScope scope = WindowScope::unique();
};

TEST_F(AgentTranscriptTest, EveryFieldComesBack)
{
    const AgentTranscript transcript = fullTranscript();
    const auto read = AgentTranscript::decoded(encoded(transcript));
    // Dereferencing a failed result is not allowed, so the test has to end here; the error is
    // asked for only when the check has failed.
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(*read, transcript);

    // The form others read: ids upper case, dates in seconds since 2001 with their fraction,
    // absent fields without a key.
    const QJsonObject object = *Json::parseObject(encoded(transcript));
    const QJsonObject first = object.value(u"messages").toArray().at(0).toObject();
    EXPECT_EQ(first.value(u"id").toString(), first.value(u"id").toString().toUpper());
    EXPECT_EQ(first.value(u"id").toString().size(), 36);
    EXPECT_EQ(first.value(u"date").toDouble(), 787'862'800.123);
    EXPECT_FALSE(first.contains(u"apiID"));
    EXPECT_FALSE(first.value(u"blocks").toArray().at(0).toObject().contains(u"title"));
    // The choice has a model but no effort, and the missing effort leaves no key, not a null.
    EXPECT_EQ(object.value(u"modelChoice").toObject(), (QJsonObject{{"model", "opus"}}));
    EXPECT_FALSE(encoded(transcript).contains('\n')) << "compact, one line";
}

TEST_F(AgentTranscriptTest, ANewTranscriptWritesOnlyItsVersionAndMessages)
{
    EXPECT_EQ(encoded(AgentTranscript()), R"({"version":1,"messages":[]})");
    AgentTranscript spent;
    // JSON has no way to write infinity. The whole transcript is refused, rather than written with
    // its spend left out or changed.
    spent.spentUSD = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(spent.encoded()) << "a spend without a JSON form writes nothing";
}

TEST_F(AgentTranscriptTest, AbsentKeysNullsLowerCaseIdsAndUnknownKeysRead)
{
    const QByteArray file = R"({"version":1,"title":null,"extra":{"a":1},"claudeSessionID":null,"spentUSD":2,)"
                            R"("messages":[{"id":"0a5d3c2b-1b7d-4c11-9e0f-6f1c2a9e1e44","role":"notice","date":-1.25,)"
                            R"("apiID":null,"more":[1],"blocks":[{"id":"6f1c2a9e-1b7d-4c11-9e0f-0a5d3c2b1e44",)"
                            R"("kind":"toolResult","title":null,"text":"a","isError":true,"x":0}]}]})";
    const auto read = AgentTranscript::decoded(file);
    ASSERT_TRUE(read) << read.error().toStdString();
    ASSERT_EQ(read->messages.size(), 1);
    const AgentMessage &message = read->messages.first();
    EXPECT_EQ(message.id, QUuid::fromString(QStringLiteral("0A5D3C2B-1B7D-4C11-9E0F-6F1C2A9E1E44")));
    EXPECT_EQ(message.role, Role::notice);
    // -1.25 s from the start of 2001 is 978,307,200 - 1.25 = 978,307,198.75 s since 1970.
    EXPECT_EQ(message.date, QDateTime::fromMSecsSinceEpoch(978'307'198'750, Qt::UTC));
    EXPECT_FALSE(message.apiID);
    ASSERT_EQ(message.blocks.size(), 1);
    EXPECT_FALSE(message.blocks.first().title);
    EXPECT_TRUE(message.blocks.first().isError);
    EXPECT_FALSE(read->claudeSessionID);
    EXPECT_EQ(read->spentUSD, 2.0);
    EXPECT_FALSE(encoded(*read).contains("extra")) << "unknown keys go at the next save";
}

TEST_F(AgentTranscriptTest, PlainTextJoinsTheTextBlocks)
{
    AgentMessage message;
    // The tool block between the two texts leaves no trace, not even an empty line. With no text
    // block at all, the result is an empty string.
    message.blocks = {block(Kind::text, "a"), block(Kind::toolUse, "x", QStringLiteral("Read")), block(Kind::text, "b")};
    EXPECT_EQ(message.plainText(), QStringLiteral("a\nb"));
    message.blocks = {block(Kind::toolUse, "x"), block(Kind::toolResult, "y")};
    EXPECT_EQ(message.plainText(), QString());
}

// A file the program cannot use is set aside whole, still readable, and the conversation
// starts empty; a save after that does not overwrite it.
TEST_F(AgentTranscriptTest, AnUnreadableFileIsSetAsideAndTheConversationStartsEmpty)
{
    // One fault a case: broken JSON, a wrong outer type, a version other than 1, a missing key, an
    // unknown name, or a value of the wrong type. A single bad block is enough to refuse the whole
    // file.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"not JSON", "{\"version\":1,"},
        {"a list", "[]"},
        {"another version", R"({"version":2,"messages":[]})"},
        {"a fractional version", R"({"version":1.5,"messages":[]})"},
        {"no messages", R"({"version":1})"},
        {"a block without isError", fileWith(messageWith(R"({"id":"6f1c2a9e-1b7d-4c11-9e0f-0a5d3c2b1e44","kind":"text","text":"t"})"))},
        {"a block of kind image", fileWith(messageWith(QByteArray(validBlock).replace("\"text\",", "\"image\",")))},
        {"a role system", fileWith(messageWith(validBlock, "system"))},
        {"a message without a date", fileWith(messageWith(validBlock, "user", ""))},
        {"an id that is no UUID", fileWith(messageWith(QByteArray(validBlock).replace("6f1c2a9e-", "6f1c2a9e")))},
        {"a null text", fileWith(messageWith(QByteArray(validBlock).replace("\"t\"", "null")))},
        {"a model choice of numbers", R"({"version":1,"messages":[],"modelChoice":{"effort":3}})"},
        {"a text spend", R"({"version":1,"messages":[],"spentUSD":"1"})"},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Clears what the case before left, since the counts below take in the whole folder.
        QDir(folder()).removeRecursively();
        AgentTranscriptStore store(folder());
        writeTestFile(store.filePath(scope), bytes);
        EXPECT_EQ(store.load(scope), AgentTranscript());
        // Exactly one file means the original was renamed, not copied: nothing is left under the
        // name the next save will use.
        const QStringList left = files();
        ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
        EXPECT_TRUE(left.first().startsWith(scope.id + QStringLiteral(".json.unreadable-")));
        EXPECT_EQ(readTestFile(folder() + u'/' + left.first()), bytes);

        // The save creates the scope's file anew beside the one set aside, which makes two.
        store.save(AgentTranscript(), scope);
        store.waitForWrites();
        EXPECT_EQ(files().size(), 2);
    }
    // The good one of the same shape reads.
    AgentTranscriptStore store(folder());
    writeTestFile(store.filePath(scope), fileWith(messageWith(validBlock)));
    EXPECT_EQ(store.load(scope).messages.size(), 1);
}

TEST_F(AgentTranscriptTest, SavesKeepTheLastPrivatelyAndForgetRemoves)
{
    AgentTranscriptStore store(folder());
    EXPECT_EQ(store.load(scope), AgentTranscript()) << "no file";
    EXPECT_FALSE(QFileInfo::exists(folder())) << "making and reading a store writes nothing";

    AgentTranscript first = fullTranscript();
    // A second call gives new identifiers, so the two transcripts are not equal and the load below
    // can tell which save won.
    const AgentTranscript second = fullTranscript();
    store.save(first, scope);
    first.messages.clear(); // the save took a copy
    store.save(second, scope);
    store.waitForWrites();
    EXPECT_EQ(store.load(scope), second);
    // Two saves of one scope leave one file and no temporary ones.
    EXPECT_EQ(files(), QStringList{scope.id + QStringLiteral(".json")});
    EXPECT_EQ(permissions(store.filePath(scope)), 0600u);
    EXPECT_EQ(permissions(folder()), 0700u);

    // The second scope is there to show that forgetting one leaves the file of the other alone.
    store.save(second, WindowScope::main());
    store.forget(scope);
    store.waitForWrites();
    EXPECT_EQ(files(), QStringList{QStringLiteral("main.json")});
    store.forget(scope); // nothing there: nothing happens
    store.waitForWrites();
    EXPECT_EQ(store.load(WindowScope::main()), second);
}

TEST_F(AgentTranscriptTest, TheDefaultFolderIsTheProgramsConversations)
{
    // The expected path is built from the environment variable, so the folder under test is the
    // one that variable names.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/Conversations");
    AgentTranscriptStore store;
    EXPECT_EQ(store.directory(), expected);
    EXPECT_EQ(store.filePath(WindowScope::main()), expected + QStringLiteral("/main.json"));
    // A missing folder would give 0, so this also shows that the folder exists, though nothing has
    // been saved.
    EXPECT_EQ(permissions(expected), 0700u);
}

} // namespace AgentTranscriptTests
