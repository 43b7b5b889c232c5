#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The "files to include" field of find in files, such as "*.txt *.md": items split at blanks,
// ";" and ",", each with every "*." taken out and lower-cased. A file passes when there are no
// items, or when an item is its extension or its whole name, in any letter case. There are no
// other wildcards: "*" alone names a file called "*", ".txt" a file called ".txt".
class FileFilter {
public:
    explicit FileFilter(QStringView text = {});

    bool isEmpty() const { return m_items.isEmpty(); }
    const QStringList &items() const { return m_items; }
    // `fileName` is the last path component.
    bool passes(QStringView fileName) const;

    // What follows the last "." of a name that does not start with it; empty when none.
    static QStringView extension(QStringView fileName);

private:
    QStringList m_items;
};
