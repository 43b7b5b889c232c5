/*
 * Rules on where the import page may navigate and answers its file choosers with nothing; the
 * decision itself is in allows(), which uses only its arguments.
 */
#include "WebImport/ImportPage.h"

namespace {

bool isWeb(const QString &scheme)
{
    return scheme == u"http"_qs || scheme == u"https"_qs;
}

} // namespace

bool ImportPage::allows(const QUrl &target, const QUrl &current, bool typed)
{
    const QString scheme = target.scheme().toLower();
    if (isWeb(scheme) || scheme == u"about"_qs)
        return true;
    if (scheme != u"file"_qs)
        return false;
    // A "file" link on an https page fails both tests, while the same address typed by the user
    // passes.
    return typed || current.scheme().toLower() == u"file"_qs;
}

bool ImportPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    return allows(url, this->url(), type == NavigationTypeTyped);
}

QStringList ImportPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(mode);
    Q_UNUSED(oldFiles);
    Q_UNUSED(acceptedMimeTypes);
    return {};
}
