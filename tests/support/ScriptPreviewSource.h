#pragma once

#include "Core/Plugins/PluginPreviewSource.h"

#include <QString>
#include <QStringList>

#include <JavaScriptCore/JSBase.h>

#include <memory>
#include <optional>

// A plug-in's previews without the plug-in runtime: a bare script context that evaluates a
// preview script (after the libraries it needs) and renders through its render function, with
// the failure blocks the runtime gives. The script's value declares the preview as a plug-in
// does: "id", "title", "extensions", "languages" and "render"; or the script hands that
// declaration to `halvenor.addPreview`, as a plug-in's main script does.
class ScriptPreviewSource : public PluginPreviewSource {
public:
    // Evaluates `files` in order; the last one's value is the declaration.
    ScriptPreviewSource(const QString &pluginID, const QStringList &files);
    ~ScriptPreviewSource() override;
    ScriptPreviewSource(const ScriptPreviewSource &) = delete;
    ScriptPreviewSource &operator=(const ScriptPreviewSource &) = delete;

    // "probe" renders a document's text evaluated as script: the text is the answer.
    static std::unique_ptr<ScriptPreviewSource> probe();
    // "markdown" renders Markdown with the built-in Markdown plug-in's script (markdown-it
    // included).
    static std::unique_ptr<ScriptPreviewSource> markdown();
    // That script, as the build puts it beside the program.
    static QString builtInMarkdownScript();

    // Empty when every file loaded and declared a preview.
    const QString &loadError() const { return m_loadError; }
    // How many times render ran.
    int renderCount() const { return m_renderCount; }
    // Milliseconds the last render spent in the script itself, before its answer was decoded.
    double lastScriptMs() const { return m_lastScriptMs; }
    // Milliseconds the last render spent reading the script's answer out of the engine, and
    // turning those readings into blocks.
    double lastReadMs() const { return m_lastReadMs; }
    double lastDecodeMs() const { return m_lastDecodeMs; }

    // Milliseconds that `function`, a script function of one argument evaluated in the
    // preview's context, took on `text`; none when it could not be called or threw. What the
    // script is measured against, run in the same engine and context.
    std::optional<double> millisecondsToCall(const QString &function, const QString &text);

    QList<PluginPreviewProvider> previews() const override;
    QList<PreviewNode> renderPreview(const QString &previewID, const QString &text) override;

private:
    void load(const QStringList &files);
    JSValueRef evaluate(const QString &script, const QString &file);

    JSGlobalContextRef m_context;
    PluginPreviewProvider m_provider;
    JSValueRef m_render = nullptr;
    JSValueRef m_exception = nullptr;
    QString m_loadError;
    int m_renderCount = 0;
    double m_lastScriptMs = 0;
    double m_lastReadMs = 0;
    double m_lastDecodeMs = 0;
};
