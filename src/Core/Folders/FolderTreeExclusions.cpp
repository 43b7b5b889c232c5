/*
 * Translates each glob into an anchored regular expression when constructed, then tests relative
 * paths against them until one matches. Backslashes become slashes on both sides, so globs and
 * paths compare in one spelling.
 */
#include "Core/Folders/FolderTreeExclusions.h"

namespace {

// Anchored at both ends; "**/" stands for any leading folders, "**" for anything, "*" and "?"
// stay within one component, and everything else is literal.
QString globPattern(QString glob)
{
    glob.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (glob.startsWith(QLatin1String("./")))
        glob.remove(0, 2);
    QString pattern = QStringLiteral("^");
    for (qsizetype index = 0; index < glob.size(); ++index) {
        const QChar character = glob[index];
        const bool doubleStar = character == u'*' && index + 1 < glob.size() && glob[index + 1] == u'*';
        if (doubleStar && index + 2 < glob.size() && glob[index + 2] == u'/') {
            pattern += QLatin1String("(?:.*/)?");
            index += 2;
        } else if (doubleStar) {
            pattern += QLatin1String(".*");
            index += 1;
        } else if (character == u'*') {
            pattern += QLatin1String("[^/]*");
        } else if (character == u'?') {
            pattern += QLatin1String("[^/]");
        } else {
            pattern += QRegularExpression::escape(QString(character));
        }
    }
    return pattern + QLatin1Char('$');
}

} // namespace

FolderTreeExclusions::FolderTreeExclusions(const QStringList &globs) : m_globs(globs)
{
    for (const QString &glob : globs) {
        QRegularExpression expression(globPattern(glob));
        if (expression.isValid()) {
            expression.optimize();
            m_expressions.append(expression);
        }
    }
}

bool FolderTreeExclusions::excludes(QString relativePath, bool isFolder) const
{
    relativePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QRegularExpression &expression : m_expressions) {
        if (expression.match(relativePath).hasMatch())
            return true;
        if (isFolder && expression.match(relativePath + QLatin1Char('/')).hasMatch())
            return true;
    }
    return false;
}
