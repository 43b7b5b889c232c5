#pragma once

#include <QByteArray>
#include <QString>

// Bringing a buffer's backed-up text up to date from its journal.
namespace JournalReplay {

// `base` with the records of `journal` applied: the whole file's bytes, header frame first.
// Replaying stops at the first damaged frame, at the first record that does not continue the
// revision chain or does not fit the text, and never starts when the header describes another
// text. Whatever the bytes hold, the result is `base` or a text some leading records made of it.
QString replaying(const QByteArray &journal, const QString &base);

} // namespace JournalReplay
