/*
 * Drives VaultPresence against a fake polkit authority on a private bus, so no real dialog or
 * person is needed. A check travels from the "client" connection to FakeAuthority, which records
 * the arguments and replies as its answer field says; the result comes back through the callback
 * that outcomeOf waits for. Both ends live in this process, so the waiting has to keep the event
 * loop running. A separate test reads the policy file and ties its action id to the one in the
 * code.
 */
#include "Core/Vault/VaultPresence.h"

#include "Core/PrivateBus.h"
#include "support/IsolatedTest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What the fake authority answers to a check.
enum class Answer { authorized, notAuthorized, notRegistered, dismissed, heldUntilCancelled };

// polkit's Authority as far as the vault asks it: CheckAuthorization answered as told, and
// CancelCheckAuthorization ending a check it holds.
class FakeAuthority : public QDBusVirtualObject {
public:
    // Read when a check arrives and kept afterwards, so a test sets it before calling check.
    Answer answer = Answer::authorized;
    // What the last check asked.
    QString subjectKind;
    QString subjectName;
    QString action;
    uint flags = 0;
    // Chosen by the caller and sent with the check; a later cancel must quote the same id to end
    // it.
    QString cancellationId;
    QString cancelledId;

    // Returning true tells Qt the message was dealt with; on false Qt answers with an error, so a
    // call with another name or argument count fails at the client.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == u"CancelCheckAuthorization") {
            cancelledId = message.arguments().value(0).toString();
            // The held check is ended with polkit's Cancelled error only if the ids match. The
            // cancel call gets its own empty reply below in either case.
            if (m_held && cancelledId == cancellationId)
                connection.send(m_held->createErrorReply(u"org.freedesktop.PolicyKit1.Error.Cancelled"_qs,
                                                         u"The authentication was cancelled"_qs));
            m_held.reset();
            connection.send(message.createReply());
            return true;
        }
        // The five arguments are the subject, the action id, the details, the flags and the
        // cancellation id. The details, at index 2, are not recorded.
        if (message.member() != u"CheckAuthorization" || message.arguments().size() != 5)
            return false;
        // The arguments are recorded before any reply goes out, so a test that has its outcome can
        // rely on these fields.
        readSubject(message.arguments().at(0).value<QDBusArgument>());
        action = message.arguments().at(1).toString();
        flags = message.arguments().at(3).toUInt();
        cancellationId = message.arguments().at(4).toString();
        switch (answer) {
        case Answer::authorized:
            connection.send(message.createReply(result(true, {})));
            break;
        case Answer::notAuthorized:
            connection.send(message.createReply(result(false, {})));
            break;
        case Answer::dismissed:
            // Not authorized, just as in the case above; the polkit.dismissed detail is all that
            // tells a closed dialog from a failed authentication.
            connection.send(message.createReply(result(false, {{u"polkit.dismissed"_qs, u"true"_qs}})));
            break;
        case Answer::notRegistered:
            connection.send(message.createErrorReply(u"org.freedesktop.PolicyKit1.Error.Failed"_qs,
                                                     u"Action com.halvenor.vault.unlock is not registered"_qs));
            break;
        case Answer::heldUntilCancelled:
            // Keeps Qt from replying on its own. The stored message is needed later, since the
            // error reply is created from it.
            message.setDelayedReply(true);
            m_held = message;
            break;
        }
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

private:
    // Reads in wire order: the kind as a string, then a map of details. For the kind
    // system-bus-name, the map's "name" entry is the caller's bus name.
    void readSubject(const QDBusArgument &subject)
    {
        QVariantMap details;
        subject.beginStructure();
        subject >> subjectKind >> details;
        subject.endStructure();
        subjectName = details.value(u"name"_qs).toString();
    }

    // Builds polkit's result by hand: authorized, then the challenge flag, here always false, then
    // a map of string to string. Naming the map's types gives even an empty map its proper
    // signature.
    static QVariant result(bool authorized, const QMap<QString, QString> &details)
    {
        QDBusArgument answer;
        answer.beginStructure();
        answer << authorized << false;
        answer.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        for (auto detail = details.cbegin(); detail != details.cend(); ++detail) {
            answer.beginMapEntry();
            answer << detail.key() << detail.value();
            answer.endMapEntry();
        }
        answer.endMap();
        answer.endStructure();
        return QVariant::fromValue(answer);
    }

    std::optional<QDBusMessage> m_held;
};

class VaultPresenceTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the bus, then the object, and the
        // service name last, so whoever finds the name also finds the object behind it.
        IsolatedTest::SetUp();
        bus.emplace(root());
        if (bus->address().isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a private system bus";
        QDBusConnection authorityBus = QDBusConnection::connectToBus(bus->address(), u"authority"_qs);
        ASSERT_TRUE(authorityBus.registerVirtualObject(u"/org/freedesktop/PolicyKit1/Authority"_qs, &authority));
        ASSERT_TRUE(authorityBus.registerService(u"org.freedesktop.PolicyKit1"_qs));
    }

    void TearDown() override
    {
        // Qt keeps named connections for the whole process. Left open, "client" and "authority"
        // would be handed to the next test still tied to this test's finished bus.
        QDBusConnection::disconnectFromBus(u"client"_qs);
        QDBusConnection::disconnectFromBus(u"authority"_qs);
        bus.reset();
        IsolatedTest::TearDown();
    }

    // Repeated calls return the same connection, so its unique name can be compared with the one
    // the presence check sent.
    QDBusConnection client() const { return QDBusConnection::connectToBus(bus->address(), u"client"_qs); }

    // The outcome of one check, once it is told.
    static std::expected<void, VaultKeychainError> outcomeOf(VaultPresence &presence, const std::function<void()> &meanwhile = {})
    {
        // Empty means not told yet, which is different from a failure that was told.
        std::optional<std::expected<void, VaultKeychainError>> outcome;
        presence.check([&outcome](std::expected<void, VaultKeychainError> result) { outcome = std::move(result); });
        if (meanwhile)
            meanwhile();
        // qWaitFor processes events while it waits, which lets the fake authority receive the call
        // and the callback run.
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 30'000));
        // After a timeout, which already counts as a failure, callers still get an ordinary error
        // to compare instead of an empty optional.
        return outcome.value_or(std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::failed)));
    }

    std::optional<PrivateBus> bus;
    FakeAuthority authority;
};

TEST_F(VaultPresenceTest, asksForTheVaultsActionForThisProgramWithTheDialogAllowed)
{
    VaultPresence presence(client());
    EXPECT_TRUE(outcomeOf(presence));
    EXPECT_EQ(authority.subjectKind, u"system-bus-name"_qs);
    EXPECT_EQ(authority.subjectName, client().baseService());
    EXPECT_EQ(authority.action, u"com.halvenor.vault.unlock"_qs);
    // In polkit, flag 1 allows user interaction; without it a check that needs a password is not
    // put to the user.
    EXPECT_EQ(authority.flags, 1u);
    EXPECT_FALSE(authority.cancellationId.isEmpty());
    EXPECT_FALSE(presence.isChecking());
}

TEST_F(VaultPresenceTest, everyRefusalIsTheSentenceOfItsCause)
{
    const struct {
        Answer answer;
        const char *detail;
    } cases[] = {
        {Answer::notAuthorized, "authentication failed"},
        {Answer::dismissed, "authentication was cancelled"},
        {Answer::notRegistered, "the system has no authentication rule for Halvenor (the polkit action "
                                "com.halvenor.vault.unlock is not installed in /usr/share/polkit-1/actions)"},
    };
    // One object serves every row, so this also shows that a refused check leaves it able to start
    // the next.
    VaultPresence presence(client());
    for (const auto &refusal : cases) {
        authority.answer = refusal.answer;
        const auto outcome = outcomeOf(presence);
        ASSERT_FALSE(outcome) << refusal.detail;
        EXPECT_EQ(outcome.error().message(), u"Computer unlock is unavailable: "_qs + QString::fromUtf8(refusal.detail)
                                                 + u". Your vault password and recovery key still open this vault."_qs);
    }
}

TEST_F(VaultPresenceTest, aLockCancelsTheCheckAndWithdrawsTheDialog)
{
    authority.answer = Answer::heldUntilCancelled;
    VaultPresence presence(client());
    const auto outcome = outcomeOf(presence, [&] {
        // Waits until the check has reached the authority, so that there is a held call to cancel.
        // The ASSERT leaves only this lambda, not the test.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !authority.cancellationId.isEmpty(); }, 30'000));
        EXPECT_TRUE(presence.isChecking());
        presence.cancel();
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, VaultKeychainError::Code::cancelled);
    // The outcome may be told before the cancel call arrives at the authority, so its arrival is
    // waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !authority.cancelledId.isEmpty(); }, 30'000));
    EXPECT_EQ(authority.cancelledId, authority.cancellationId);
}

TEST_F(VaultPresenceTest, noAuthorityOnTheBusIsSaid)
{
    // Connecting under a known name returns the connection from SetUp. Only the service name is
    // given up; the bus itself stays up, unlike in the second half of this test.
    QDBusConnection::connectToBus(bus->address(), u"authority"_qs).unregisterService(u"org.freedesktop.PolicyKit1"_qs);
    VaultPresence presence(client());
    EXPECT_EQ(outcomeOf(presence).error().code, VaultKeychainError::Code::noAuthority);
    // No system bus at all, as in a container.
    VaultPresence busless(QDBusConnection::connectToBus(u"unix:path="_qs + pathFor(u"no-bus"_qs), u"busless"_qs));
    EXPECT_EQ(outcomeOf(busless).error().message(),
              u"Computer unlock is unavailable: the system’s authentication service (polkit) is not running. "
              "Your vault password and recovery key still open this vault."_qs);
    // TearDown closes only "client" and "authority", so this connection is closed here.
    QDBusConnection::disconnectFromBus(u"busless"_qs);
}

} // namespace

namespace {

TEST(VaultPresencePolicyTest, theInstalledActionIsTheOneAskedForAndAsksTheActiveUserOnly)
{
    QFile policy(QStringLiteral(HALVENOR_SOURCE_DIR "/resources/com.halvenor.vault.policy"));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&policy);
    QHash<QString, QString> values;
    QString action;
    const QStringList read = {u"message"_qs, u"allow_any"_qs, u"allow_inactive"_qs, u"allow_active"_qs};
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        // The id is an attribute, while the other values are element text. A repeated element
        // replaces the earlier value, so the expectations below apply to the last one of each
        // name.
        if (name == u"action")
            action = xml.attributes().value(u"id"_qs).toString();
        else if (read.contains(name))
            values.insert(name, xml.readElementText());
    }
    // The loop also ends when the XML is malformed, so this tells a complete read from one that
    // broke off.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(action, QString::fromLatin1(VaultPresence::actionId));
    EXPECT_EQ(values.value(u"message"_qs), u"Unlock your Halvenor vault"_qs);
    EXPECT_EQ(values.value(u"allow_any"_qs), u"no"_qs);
    EXPECT_EQ(values.value(u"allow_inactive"_qs), u"no"_qs);
    // auth_self makes polkit ask users for their own password, not an administrator's; the two
    // "no" values above refuse sessions that are not active.
    EXPECT_EQ(values.value(u"allow_active"_qs), u"auth_self"_qs);
}

} // namespace
