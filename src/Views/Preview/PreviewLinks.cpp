/*
 * Sorts links by what a click may do: action only classifies, while follow also opens web and mail
 * links and leaves files to its caller.
 */
#include "Views/Preview/PreviewLinks.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace PreviewLinks {

Action action(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // Both checks follow symbolic links, so one leading to a folder gives none.
        return info.exists() && info.isFile() ? Action::openInWindow : Action::none;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        return Action::openInSystem;
    return Action::none;
}

Action follow(const QUrl &url)
{
    const Action chosen = action(url);
    if (chosen == Action::openInSystem)
        QDesktopServices::openUrl(url);
    return chosen;
}

} // namespace PreviewLinks
