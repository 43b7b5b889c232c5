#pragma once

#include <QString>

// Who publishes a catalogue entry; `verified` when the maker has checked the publisher.
struct PluginCatalogPublisher {
    QString slug;
    QString title;
    bool verified = false;

    friend bool operator==(const PluginCatalogPublisher &, const PluginCatalogPublisher &) = default;
};
