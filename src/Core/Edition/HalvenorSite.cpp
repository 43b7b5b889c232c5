/*
 * Turns the two addresses set at build time into optional URLs, each parsed on first use and kept
 * until the program ends. The domain and the share text are derived from them, so an absent
 * address leaves the domain empty or its paragraph out.
 */
#include "Core/Edition/HalvenorSite.h"

namespace {

std::optional<QUrl> configuredSiteAddress(const char *address)
{
    const QUrl url(QString::fromUtf8(address));
    // A bare word parses as a valid relative URL, so validity alone would let it through; the host
    // test refuses it.
    if (url.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

const std::optional<QUrl> &HalvenorSite::url()
{
    static const std::optional<QUrl> site = configuredSiteAddress(HALVENOR_SITE_URL);
    return site;
}

const std::optional<QUrl> &HalvenorSite::appStoreURL()
{
    static const std::optional<QUrl> store = configuredSiteAddress(HALVENOR_STORE_URL);
    return store;
}

const std::optional<QUrl> &HalvenorSite::reviewURL()
{
    return appStoreURL();
}

QString HalvenorSite::domain()
{
    if (!url())
        return {};
    QString host = url()->host();
    // QUrl gives hosts in lower case, so this comparison also catches a prefix written in
    // capitals.
    if (host.startsWith(u"www."_qs))
        host.remove(0, 4);
    return host;
}

const QString &HalvenorSite::shareText()
{
    static const QString text = [] {
        QString lines = u"Halvenor — a fast, native text and code editor for Linux."_qs;
        if (appStoreURL())
            lines += u"\n\nFrom the software store — sandboxed, updates itself, nothing to set up:\n"_qs
                + appStoreURL()->toString();
        if (url())
            lines += u"\n\nHalvenor Quenby, direct from the site — the same editor plus a built-in terminal, git and "
                     "Claude Code, which the sandbox does not allow:\n"_qs
                + url()->toString();
        return lines;
    }();
    return text;
}
