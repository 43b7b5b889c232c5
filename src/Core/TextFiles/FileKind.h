#pragma once

#include <QByteArrayView>
#include <QString>

class LanguageRegistry;

// Whether a file can sensibly be opened as text: first by its name alone and, when the name
// leaves it open, by its first bytes. A file that cannot be read is never called binary: the
// attempt to open it reports the real problem.
class FileKind {
public:
    enum Kind {
        // Open it as text.
        text,
        // Do not open it as text without asking.
        binary,
        // The name does not decide.
        unknown,
    };

    // By name (the last path component) without touching the disk: a name a language claims is
    // text, then the extension decides. Any thread.
    static Kind named(const QString &fileName);
    // The same with the languages of `registry` in place of the shared one.
    static Kind named(const QString &fileName, const LanguageRegistry &registry);

    // How much of a file whose name leaves its kind open is read to decide it.
    static constexpr qint64 sniffLimit = 8192;

    // By the first bytes of a file: text or binary.
    static Kind contents(QByteArrayView of);

    // By at most `limit` bytes from the start of the file at `at`: text or binary. Opens without
    // blocking and reads only a regular file, so a pipe or device is never waited on or read.
    static Kind contents(const QString &at, qint64 limit);

    FileKind() = delete;

private:
    // What the platform's type database says of a lowercase extension, asked once per extension
    // and process.
    static Kind byExtension(const QString &extension);
};
