/*
 * Holds the fixed list of hidden names, built on first use, and matches whole names with their
 * case, so ".gitignore" is not hidden.
 */
#include "Core/Folders/HiddenNames.h"

#include <algorithm>

namespace HiddenNames {

const QStringList &all()
{
    static const QStringList names{QStringLiteral(".git"), QStringLiteral(".svn"), QStringLiteral(".hg"),
                                   QStringLiteral(".DS_Store")};
    return names;
}

bool contains(QStringView name)
{
    const QStringList &names = all();
    return std::any_of(names.cbegin(), names.cend(), [name](const QString &hidden) { return hidden == name; });
}

} // namespace HiddenNames
