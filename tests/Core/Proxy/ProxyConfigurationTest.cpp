/*
 * Checks how the proxy's port is read from its config text and file, and which executable setting
 * counts as a program that can be run. A port that cannot be read falls back to 8317, and an
 * unusable executable gives nullopt, so neither case raises an error.
 */
#include "Core/Proxy/ProxyConfiguration.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ProxyConfigurationTest, ThePortIsTheFirstValidTopLevelPortLine)
{
    // Invalid lines are passed over rather than ending the search: 0, 70000, abc and -5 are
    // skipped and 9001 is taken. An indented port belongs to some other key and does not count.
    // With two valid lines, the first wins.
    const std::pair<const char *, int> cases[] = {
        {"port: 9000 # local\n", 9000},
        {"port: '8080'\n", 8080},
        {"port: \"8081\"\n", 8081},
        {"port: +8082\n", 8082},
        {"  port: 9000\n", 8317},
        {"port: 0\nport: 70000\nport: abc\nport: -5\nport: 9001\n", 9001},
        {"port: 0\n", 8317},
        {"port:\n", 8317},
        {"host: x\n\nport:\t1\n", 1},
        {"port: 65535\n", 65535},
        {"port: 9000\r\nport: 9001\r\n", 9000},
        {"port: '9002'\r\n", 9002},
        {"", 8317},
    };
    for (const auto &[text, port] : cases)
        EXPECT_EQ(ProxyConfiguration::port(QString::fromUtf8(text)), port) << text;
}

class ProxyConfigurationFileTest : public IsolatedTest {};

TEST_F(ProxyConfigurationFileTest, OnlyASmallRegularFileIsRead)
{
    ProxyConfiguration configuration;
    configuration.config = QUrl::fromLocalFile(pathFor(QStringLiteral("config.yaml")));
    EXPECT_EQ(configuration.port(), 8317); // missing
    writeTestFile(configuration.config.toLocalFile(), "port: 9100\n");
    EXPECT_EQ(configuration.port(), 9100);
    // The port line is still valid and the rest is one comment, so only the size, just over 1 MiB,
    // can cause the fallback.
    writeTestFile(configuration.config.toLocalFile(), "port: 9100\n" + QByteArray(1 << 20, '#'));
    EXPECT_EQ(configuration.port(), 8317);
    // A FIFO nobody writes to would block a plain read for ever.
    const QString fifo = pathFor(QStringLiteral("fifo.yaml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    configuration.config = QUrl::fromLocalFile(fifo);
    EXPECT_EQ(configuration.port(), 8317);
    // A device that never ends: reading it to the end would not finish.
    configuration.config = QUrl::fromLocalFile(QStringLiteral("/dev/zero"));
    EXPECT_EQ(configuration.port(), 8317);
}

TEST_F(ProxyConfigurationFileTest, OnlyAnAbsoluteExecutableFileRuns)
{
    const QString program = pathFor(QStringLiteral("bin/proxy"));
    writeTestFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString plain = pathFor(QStringLiteral("bin/plain"));
    writeTestFile(plain, "data");
    const QString link = pathFor(QStringLiteral("link"));
    QFile::link(program, link);
    // A link yields the path of its target, not its own. The folder fails although folders usually
    // carry the execute bit, and the relative name fails because it is not absolute.
    const std::pair<QUrl, std::optional<QString>> cases[] = {
        {QUrl::fromLocalFile(program), program},
        {QUrl::fromLocalFile(link), program},
        {QUrl::fromLocalFile(plain), std::nullopt},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("bin"))), std::nullopt},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("missing"))), std::nullopt},
        {QUrl::fromLocalFile(QStringLiteral("proxy")), std::nullopt},
        {QUrl(QStringLiteral("https://example.org/proxy")), std::nullopt},
    };
    for (const auto &[executable, runnable] : cases) {
        ProxyConfiguration configuration;
        configuration.executable = executable;
        EXPECT_EQ(configuration.runnableExecutable(), runnable) << executable.toString().toStdString();
    }
}

} // namespace
