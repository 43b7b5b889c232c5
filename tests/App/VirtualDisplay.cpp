#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <vector>

VirtualDisplay::VirtualDisplay()
{
    for (const char *tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_unavailable = QStringLiteral("%1 is not installed (./scripts/install-deps)").arg(QString::fromLatin1(tool));
            return;
        }
    // The server picks a free display (or takes the one HALVENOR_TEST_DISPLAY names, where a
    // machine shared by several runs hands each its own) and writes its number to standard
    // output. It must not reset when its last client goes (a killed program often is the only
    // one): a program started during the reset cannot connect.
    QStringList arguments {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")};
    if (const QString given = qEnvironmentVariable("HALVENOR_TEST_DISPLAY"); !given.isEmpty())
        arguments.prepend(given.startsWith(u':') ? given : u':' + given);
    m_server.start(QStringLiteral("Xvfb"), arguments);
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (!output.contains('\n') && clock.elapsed() < 10000 && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(200);
        output += m_server.readAllStandardOutput();
    }
    if (!output.contains('\n')) {
        m_unavailable = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished(5000);
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> VirtualDisplay::waitForWindow(const QString &namePattern, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern}))
            if (!found->isEmpty())
                return found->split(u'\n').first();
        QThread::msleep(100);
    }
    return std::nullopt;
}

QString VirtualDisplay::windowName(const QString &window) const
{
    return xdotool({QStringLiteral("getwindowname"), window}).value_or(QString());
}

namespace {

// The 32-bit big-endian header field `index` of an xwd dump.
quint32 xwdField(const QByteArray &dump, int index)
{
    return qFromBigEndian<quint32>(dump.constData() + 4 * index);
}

} // namespace

std::optional<QImage> VirtualDisplay::screenshot() const
{
    std::optional<QImage> screen = dump(QStringLiteral("root"));
    // Every child of the root with its place: "0x200010 "name": (…)  348x526+6+19  +6+19".
    QProcess tree;
    tree.setProcessEnvironment(environment());
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!screen || !tree.waitForFinished(10000) || tree.exitCode() != 0)
        return screen;
    struct Shot {
        QPoint at;
        QImage image;
    };
    std::vector<Shot> shots;
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) .*\\s\\d+x\\d+\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    for (const QString &line : QString::fromLocal8Bit(tree.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = child.match(line);
        // An unmapped window gives no dump.
        std::optional<QImage> image = match.hasMatch() ? dump(match.captured(1)) : std::nullopt;
        if (image && image->width() >= 8 && image->height() >= 8)
            shots.push_back({QPoint(match.captured(2).toInt(), match.captured(3).toInt()), *image});
    }
    std::sort(shots.begin(), shots.end(), [](const Shot &a, const Shot &b) {
        return qint64(a.image.width()) * a.image.height() > qint64(b.image.width()) * b.image.height();
    });
    QPainter painter(&*screen);
    for (const Shot &shot : shots)
        painter.drawImage(shot.at, shot.image);
    painter.end();
    return screen;
}

std::optional<QImage> VirtualDisplay::dump(const QString &window) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    const QStringList which = window == QStringLiteral("root") ? QStringList{QStringLiteral("-root")}
                                                               : QStringList{QStringLiteral("-id"), window};
    process.start(QStringLiteral("xwd"), which + QStringList{QStringLiteral("-silent")});
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray dump = process.readAllStandardOutput();
    // Header: size, version 7, format 2 (Z pixmap), depth, width, height, …, byte order (7),
    // …, bits per pixel (11), bytes per line (12), …, colour-map entries (19); then the colour map.
    if (dump.size() < 100 || xwdField(dump, 1) != 7 || xwdField(dump, 2) != 2 || xwdField(dump, 7) != 0)
        return std::nullopt;
    const quint32 width = xwdField(dump, 4);
    const quint32 height = xwdField(dump, 5);
    const quint32 stride = xwdField(dump, 12);
    // Three or four bytes a pixel, as the header says: Xvfb packs 24-bit pixels in rows padded
    // as if they held 32, so the row's length alone does not tell.
    const quint32 bytesPerPixel = xwdField(dump, 11) / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || stride < width * bytesPerPixel)
        return std::nullopt;
    const qsizetype pixels = qsizetype(xwdField(dump, 0)) + qsizetype(xwdField(dump, 19)) * 12;
    if (dump.size() < pixels + qsizetype(stride) * height)
        return std::nullopt;
    // Least significant byte first: blue, green, red (and a spare byte at 32 bits a pixel).
    QImage image(reinterpret_cast<const uchar *>(dump.constData() + pixels), int(width), int(height), int(stride),
                 bytesPerPixel == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    // A deep copy: the image above only borrows the dump.
    return image.convertToFormat(QImage::Format_RGB32).copy();
}
