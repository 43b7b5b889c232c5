#pragma once

#include "Core/Documents/VirtualSource.h"

#include <optional>

// Where a buffer's text comes from: an editable buffer (a file or an untitled text), or a
// read-only buffer a plug-in supplies. A default origin is editable.
class DocumentOrigin {
public:
    DocumentOrigin() = default;

    static DocumentOrigin editable() { return {}; }
    static DocumentOrigin makeVirtual(VirtualSource source)
    {
        DocumentOrigin origin;
        origin.m_source = std::move(source);
        return origin;
    }

    bool isVirtual() const { return m_source.has_value(); }
    // The plug-in's source of a virtual buffer; none for an editable one.
    const std::optional<VirtualSource> &virtualSource() const { return m_source; }

    friend bool operator==(const DocumentOrigin &, const DocumentOrigin &) = default;

private:
    std::optional<VirtualSource> m_source;
};
