/*
 * Turns a raw folder event into the kinds of change worth reporting, by finding its path under a
 * root and looking for hidden names in what remains. Lost events are handled first, as their path
 * then does not matter.
 */
#include "Core/Folders/FolderWatchRules.h"

#include "Core/Folders/HiddenNames.h"

namespace FolderWatchRules {

std::optional<QString> relativePath(const QString &path, const QStringList &roots)
{
    for (const QString &root : roots) {
        if (path == root)
            return QString();
        // The slash test keeps "/a/bc" out of root "/a/b".
        if (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == u'/')
            return path.sliced(root.size() + 1);
        // Root "/" already ends in the slash, so the test above looks one character too far: for
        // "/usr" it finds "u".
        if (root == u"/" && path.startsWith(u'/'))
            return path.sliced(1);
    }
    return std::nullopt;
}

bool hasComponentHiddenFromTree(QStringView relativePath)
{
    for (const QStringView component : relativePath.split(u'/', Qt::SkipEmptyParts))
        if (component.startsWith(u'.') && HiddenNames::contains(component))
            return true;
    return false;
}

FolderChange kinds(const FolderEvent &event, const QStringList &roots)
{
    const FolderChange both = FolderChange::structure() | FolderChange::contents();
    if (event.mustRescan)
        return both;
    const std::optional<QString> relative = relativePath(event.path, roots);
    if (!relative)
        return {};
    // Most paths hold no dot-name at all, and are told apart by these two tests alone.
    const bool mayBeHidden = relative->startsWith(u'.') || relative->contains(QStringLiteral("/."));
    if (mayBeHidden && hasComponentHiddenFromTree(*relative))
        return FolderChange::contents();
    return event.changesWhatExists ? both : FolderChange::contents();
}

} // namespace FolderWatchRules
