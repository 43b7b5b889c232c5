/*
 * Counts grapheme clusters with Qt's boundary finder and stops one past the limit, so long texts
 * stay cheap.
 */
#include "Core/Preview/PreviewCharacters.h"

#include <QTextBoundaryFinder>

qsizetype PreviewCharacters::count(const QString &text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    // With a limit of 5, a text of ten letters gives 6, which is enough to tell that it is too
    // long.
    while (characters <= limit && finder.toNextBoundary() != -1)
        ++characters;
    return characters;
}
