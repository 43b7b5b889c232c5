/*
 * Turns each glob into an anchored regular expression once, at construction, and tests paths
 * against the list. `excludes` brings backslashes in the path to "/" as `globRegex` does in the
 * pattern, so both sides use one separator. The first pattern that matches settles the answer.
 */
#include "Core/Find/ExclusionGlobs.h"

namespace {

// The characters with a meaning of their own in an expression; all else stands for itself.
bool isExpressionSyntax(QChar character)
{
    static constexpr QStringView syntax = u"\\^$.|?*+()[]{}";
    return syntax.contains(character);
}

} // namespace

ExclusionGlobs::ExclusionGlobs(const QStringList &globs)
{
    for (const QString &glob : globs) {
        QRegularExpression pattern(globRegex(glob));
        if (pattern.isValid())
            m_patterns.append(std::move(pattern));
    }
}

QString ExclusionGlobs::globRegex(QStringView glob)
{
    QString slashed = glob.toString();
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.startsWith(QLatin1String("./")))
        slashed.remove(0, 2);
    QString expression = QStringLiteral("^");
    for (qsizetype at = 0; at < slashed.size(); ++at) {
        const QChar character = slashed[at];
        const bool doubleStar = character == QLatin1Char('*') && at + 1 < slashed.size()
            && slashed[at + 1] == QLatin1Char('*');
        if (doubleStar && at + 2 < slashed.size() && slashed[at + 2] == QLatin1Char('/')) {
            expression += QLatin1String("(?:.*/)?");
            at += 2;
        } else if (doubleStar) {
            expression += QLatin1String(".*");
            at += 1;
        } else if (character == QLatin1Char('*')) {
            expression += QLatin1String("[^/]*");
        } else if (character == QLatin1Char('?')) {
            expression += QLatin1String("[^/]");
        } else {
            // Escaping makes the "." of "a.b" match only a dot, not the "x" of "axb".
            if (isExpressionSyntax(character))
                expression += QLatin1Char('\\');
            expression += character;
        }
    }
    expression += QLatin1Char('$');
    return expression;
}

bool ExclusionGlobs::matchesAny(QStringView candidate) const
{
    for (const QRegularExpression &pattern : m_patterns) {
        const QRegularExpressionMatch match = pattern.match(candidate);
        // "$" would also match before a final line break, which a name may hold.
        if (match.hasMatch() && match.capturedEnd() == candidate.size())
            return true;
    }
    return false;
}

bool ExclusionGlobs::excludes(QStringView relativePath, bool isDirectory) const
{
    if (m_patterns.isEmpty())
        return false;
    QString path = relativePath.toString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "dist/" becomes "^dist/$": the folder "dist" fails as "dist" but matches as "dist/", while a
    // file of that name gets only the first try.
    return matchesAny(path) || (isDirectory && matchesAny(QString(path + QLatin1Char('/'))));
}
