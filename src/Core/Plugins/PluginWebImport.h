#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The window in which the user imports a web page for a plug-in. Until a presenter is
// installed there is no such window, and every request completes at once with nothing.
namespace PluginWebImport {

// The imported page, {"text", "title", "url", "format"}, or none when the user closed the
// window or another import window was already open (then no second window opens).
using Completion = std::function<void(const std::optional<QVariantMap> &page)>;
using Presenter = std::function<void(const QString &pluginName, Completion completion)>;

// Opens the window for `pluginName`; `completion` is called exactly once, on the main thread.
void present(const QString &pluginName, Completion completion);
// The window that `present` opens; an empty presenter restores the one that completes at once.
void setPresenter(Presenter presenter);

} // namespace PluginWebImport
