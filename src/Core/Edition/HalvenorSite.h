#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The product's fixed web links and share text. The addresses are the build's to name (CMake's
// HALVENOR_SITE_URL and HALVENOR_STORE_URL); a build that names none has no such link, and
// what would show it leaves it out rather than point nowhere.
class HalvenorSite {
public:
    // The product's home page.
    static const std::optional<QUrl> &url();
    // The program's listing in a software store.
    static const std::optional<QUrl> &appStoreURL();
    // Where a review is written: the store's listing, which is where Linux stores take them.
    static const std::optional<QUrl> &reviewURL();
    // The home page's domain name, the label of a link to it; empty without a home page.
    static QString domain();
    // What the share action offers: the product in a line, then each edition with its link.
    static const QString &shareText();

    HalvenorSite() = delete;
};
