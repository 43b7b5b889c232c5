#pragma once

#include "Core/TextFiles/FileKind.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

// One item the folder tree lists: where it is (under the folder the tree shows it in, a folder
// reached through a link keeping the link's path), whether it can be expanded, and how it opens.
// Folders are always `text`; `unknown` means the name left the kind open and the bytes have not
// been read yet.
struct FileTreeEntry {
    QUrl url;
    bool isDirectory = false;
    FileKind::Kind kind = FileKind::text;

    // The row's identity: two entries of one path are one row.
    QString id() const { return url.path(); }
    QString name() const;

    friend bool operator==(const FileTreeEntry &, const FileTreeEntry &) = default;

    using Filter = std::function<bool(const QUrl &)>;
    // Where the first `count` rows of a longer listing go as soon as they are known, before the
    // rest are sorted and made.
    struct Head {
        qsizetype count;
        std::function<void(const QList<FileTreeEntry> &)> take;
    };
    // A listing that may run on any thread and gives up, with what it has, once `stop` is set.
    using Lister = std::function<QList<FileTreeEntry>(const std::atomic<bool> &stop, const Head &head)>;

    // How many bytes of a file settle a kind its name left open.
    static constexpr qint64 kindSniffLimit = 1024;

    // The items directly in `folder`, unsorted and unfiltered, spelled under `folder` as given;
    // empty when it cannot be listed.
    static QList<QUrl> contents(const QUrl &folder);
    // An entry for each URL, classified by name (links followed to decide folders) and sorted.
    static QList<FileTreeEntry> list(const QList<QUrl> &urls);
    // The rows of `folder`: its items but the hidden names and what `isVisible` refuses (it is
    // never asked about a hidden name), classified and sorted: folders first, then names in a
    // file manager's order, names that order cannot tell apart by their code units, so every
    // listing gives the same order. Touches no file's bytes. Set, `stop` ends the listing early
    // (its rows are then of no use); `head` takes the first rows of a long listing early.
    static QList<FileTreeEntry> rows(const QUrl &folder, const Filter &isVisible, const std::atomic<bool> *stop,
                                     const Head &head);
    static QList<FileTreeEntry> rows(const QUrl &folder, const Filter &isVisible) { return rows(folder, isVisible, nullptr, Head()); }
    // The order `rows` gives names of one sort (folders or files).
    static bool isListedBefore(QStringView a, QStringView b);
    // The same rows, each `unknown` kind settled from the file's first bytes. Reads files: call
    // it off the main thread.
    static QList<FileTreeEntry> resolvingUnknownKinds(const QList<FileTreeEntry> &entries);
    // Folders first, then names in a file manager's order; equal names keep their places.
    static void sort(QList<FileTreeEntry> &entries);
    static bool hasUnknownKinds(const QList<FileTreeEntry> &entries);
};
