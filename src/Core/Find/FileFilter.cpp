/*
 * Splits the filter text into lower-case items once, then passes a file name by plain equality
 * with its extension or whole name.
 */
#include "Core/Find/FileFilter.h"

FileFilter::FileFilter(QStringView text)
{
    qsizetype start = 0;
    // Takes the item from `start` up to `end`. Neighbouring separators give empty items, which are
    // dropped: "*.txt; *.md" leaves "txt" and "md".
    const auto take = [&](qsizetype end) {
        QString item = text.sliced(start, end - start).toString();
        item.remove(QLatin1String("*."));
        item = item.toLower();
        if (!item.isEmpty())
            m_items.append(item);
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text[at];
        if (character == QLatin1Char(' ') || character == QLatin1Char(';') || character == QLatin1Char(',')) {
            take(at);
            start = at + 1;
        }
    }
    // The last item has no separator after it to trigger the loop.
    take(text.size());
}

QStringView FileFilter::extension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), a leading dot only (".profile") and a dot at the end ("name.").
    // "a.tar.gz" gives "gz".
    if (dot <= 0 || dot + 1 == fileName.size())
        return {};
    return fileName.sliced(dot + 1);
}

bool FileFilter::passes(QStringView fileName) const
{
    if (m_items.isEmpty())
        return true;
    const QString extension = FileFilter::extension(fileName).toString().toLower();
    const QString name = fileName.toString().toLower();
    for (const QString &item : m_items) {
        if ((!extension.isEmpty() && item == extension) || item == name)
            return true;
    }
    return false;
}
