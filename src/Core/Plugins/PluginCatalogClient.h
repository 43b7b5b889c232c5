#pragma once

#include "Core/Plugins/DownloadedPluginArchive.h"
#include "Core/Plugins/PluginCatalog.h"
#include "Core/Plugins/PluginCatalogError.h"
#include "Core/Plugins/PluginCatalogRelease.h"
#include "Core/Plugins/PluginCatalogSite.h"

#include <expected>
#include <functional>
#include <memory>

// Talks to the catalogue's site over the program's own network manager (made on first use on
// the main thread, apart from the plug-ins' session): it fetches the catalogue and hands back
// the validated document, and downloads one release, refusing anything that does not come from
// the expected places or does not match the release's size and digest. With no catalogue host,
// it reads the shipped catalogue and its packages from their folder, checked alike. Every
// completion is called once, on the main thread, after the call has returned. Main thread only.
class PluginCatalogClient {
public:
    using Loaded = std::function<void(const std::expected<PluginCatalog, PluginCatalogError> &)>;
    using Downloaded = std::function<void(const std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError> &)>;

    explicit PluginCatalogClient(PluginCatalogSite site = PluginCatalogSite::program());

    const PluginCatalogSite &site() const { return m_site; }

    // GET of the catalogue's address; only a 200 whose final address is https on the catalogue
    // host is decoded.
    void load(Loaded completion) const;
    // The release's address, whose redirects are followed only to https on the download host,
    // where the 200 must come from; the body is streamed to the package file and hashed as it
    // arrives. No data for 60 seconds ends it.
    void download(const PluginCatalogRelease &release, Downloaded completion) const;

    static constexpr int transferTimeout = 60'000;

private:
    void loadShipped(Loaded completion) const;
    void downloadShipped(const PluginCatalogRelease &release, Downloaded completion) const;

    PluginCatalogSite m_site;
};
