#include "Core/Session/JournalReplay.h"

#include "Core/Session/CRC32.h"
#include "Core/Session/JournalFrame.h"
#include "Core/Session/JournalHeader.h"
#include "Core/Session/JournalRecord.h"
#include "Platform/Json.h"

namespace JournalReplay {

QString replaying(const QByteArray &journal, const QString &base)
{
    const QList<QByteArray> payloads = JournalFrame::decode(journal);
    if (payloads.isEmpty())
        return base;
    const auto headerObject = Json::parseObject(payloads.first());
    if (!headerObject)
        return base;
    const auto header = JournalHeader::fromJson(*headerObject);
    // A header of another text: a crash between the two writes of a full backup left the new
    // text beside the old journal, whose records belong to the old one.
    if (!header || base.size() != header->baseLength || CRC32::checksum(base.toUtf8()) != header->baseChecksum)
        return base;

    QString text = base;
    qint64 expected = header->baseRevision;
    for (qsizetype i = 1; i < payloads.size(); ++i) {
        const auto object = Json::parseObject(payloads[i]);
        if (!object)
            break;
        const auto record = JournalRecord::fromJson(*object);
        if (!record || record->base != expected)
            break;
        const BufferEdit &edit = record->edit;
        // `removed` is compared with what is left after `location`, so that no sum of two
        // large numbers can wrap.
        if (edit.location < 0 || edit.removed < 0 || edit.location > text.size()
            || edit.removed > text.size() - edit.location)
            break;
        text.replace(edit.location, edit.removed, edit.inserted);
        expected = edit.revision;
    }
    return text;
}

} // namespace JournalReplay
