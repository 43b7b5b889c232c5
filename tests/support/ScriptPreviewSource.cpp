/*
 * Runs preview scripts in a JavaScriptCore context and turns what their render function returns
 * into preview blocks. Construction evaluates the files in order and keeps the declared render
 * function with its names; renderPreview then calls that function, takes a snapshot of the answer
 * and decodes it, timing each step. A load that fails leaves m_render null, so previews() is empty
 * and renderPreview gives a failure block. The context must outlive the values taken from it.
 */
#include "support/ScriptPreviewSource.h"

#include "Core/Plugins/PreviewFailureNodes.h"
#include "Core/Preview/PreviewDecoder.h"
#include "Core/Preview/PreviewScriptSnapshot.h"
#include "Platform/JavaScript/ScriptConversion.h"

#include <QElapsedTimer>
#include <QFile>

#include <JavaScriptCore/JavaScript.h>

namespace {

JSStringRef previewScriptString(const QString &text)
{
    // Both sides hold UTF-16, so the characters pass unconverted; the explicit length keeps text
    // with a null character whole.
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size()));
}

QString previewScriptFile(const QString &name)
{
    return QStringLiteral(HALVENOR_PREVIEW_SCRIPTS_DIR "/") + name;
}

QSet<QString> previewNameSet(const QStringList &names)
{
    QSet<QString> set;
    // Folds case and drops one leading dot, so ".MD" and "md" give the same "md", and ".tar.gz"
    // gives "tar.gz".
    for (const QString &name : names)
        if (QString folded = name.toLower(); !folded.isEmpty())
            set.insert(folded.startsWith(u'.') ? folded.mid(1) : folded);
    return set;
}

} // namespace

ScriptPreviewSource::ScriptPreviewSource(const QString &pluginID, const QStringList &files)
    : m_context(JSGlobalContextCreate(nullptr))
{
    m_provider.pluginID = pluginID;
    m_provider.pluginName = pluginID;
    load(files);
}

ScriptPreviewSource::~ScriptPreviewSource()
{
    // Undoes the protection taken in load, which needs the context still alive; a failed load took
    // none.
    if (m_render)
        JSValueUnprotect(m_context, m_render);
    JSGlobalContextRelease(m_context);
}

std::unique_ptr<ScriptPreviewSource> ScriptPreviewSource::probe()
{
    return std::make_unique<ScriptPreviewSource>(QStringLiteral("test.probe"), QStringList{previewScriptFile(QStringLiteral("probe.js"))});
}

std::unique_ptr<ScriptPreviewSource> ScriptPreviewSource::markdown()
{
    return std::make_unique<ScriptPreviewSource>(QStringLiteral("com.halvenor.markdown"),
                                                 QStringList{builtInMarkdownScript()});
}

QString ScriptPreviewSource::builtInMarkdownScript()
{
    return QStringLiteral(HALVENOR_BUILTIN_PLUGINS_DIR "/Markdown.halvenorplugin/main.js");
}

void ScriptPreviewSource::load(const QStringList &files)
{
    // A plug-in's script declares its preview through the host object instead.
    evaluate(QStringLiteral("var halvenor = {addPreview: function (preview) { halvenor.declared = preview; }};"), QString());
    JSValueRef declaration = nullptr;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_loadError = path + QStringLiteral(": cannot be read");
            return;
        }
        // The files share one global scope, so a later script can use what an earlier one defined.
        // Each value replaces the one before, which leaves the last file's.
        declaration = evaluate(QString::fromUtf8(file.readAll()), path);
        if (!declaration) {
            m_loadError = path + QStringLiteral(": ") + ScriptConversion::text(m_context, m_exception).value_or(QString());
            return;
        }
    }
    // A script that ends in a call to addPreview has undefined as its value, not an object, so the
    // declaration is fetched from where addPreview put it. With no files at all, declaration is
    // still null and the check below reports the error.
    if (declaration && !ScriptConversion::object(m_context, declaration))
        declaration = evaluate(QStringLiteral("halvenor.declared"), QString());
    JSValueRef render = declaration ? ScriptConversion::property(m_context, declaration, "render") : nullptr;
    if (!render || !ScriptConversion::isFunction(m_context, render)) {
        m_loadError = QStringLiteral("the last script declares no render function");
        return;
    }
    m_render = render;
    // The garbage collector does not look into this object's fields, so without protection it
    // could free the function between two renders.
    JSValueProtect(m_context, m_render);
    // Reached only once render is known to be a function, so a failed load leaves these details
    // unset.
    m_provider.previewID = ScriptConversion::stringProperty(m_context, declaration, "id");
    m_provider.title = ScriptConversion::stringProperty(m_context, declaration, "title");
    m_provider.fileExtensions = previewNameSet(ScriptConversion::strings(m_context, ScriptConversion::property(m_context, declaration, "extensions")));
    m_provider.languageIDs = previewNameSet(ScriptConversion::strings(m_context, ScriptConversion::property(m_context, declaration, "languages")));
}

JSValueRef ScriptPreviewSource::evaluate(const QString &script, const QString &file)
{
    JSStringRef source = previewScriptString(script);
    JSStringRef url = previewScriptString(file);
    // Cleared first, so that what it holds afterwards comes from this script alone. On a throw the
    // caller gets null and reads the exception here, before the next evaluate clears it.
    m_exception = nullptr;
    JSValueRef value = JSEvaluateScript(m_context, source, nullptr, url, 1, &m_exception);
    JSStringRelease(url);
    JSStringRelease(source);
    return m_exception ? nullptr : value;
}

std::optional<double> ScriptPreviewSource::millisecondsToCall(const QString &function, const QString &text)
{
    JSValueRef callee = evaluate(function, QString());
    if (!callee || !ScriptConversion::isFunction(m_context, callee))
        return std::nullopt;
    // Keeps the function alive while the argument is made and the call runs; it is released below
    // whether or not the call throws.
    JSValueProtect(m_context, callee);
    // Made before the clock starts, so that converting a long text does not count as script time.
    JSValueRef argument = ScriptConversion::stringValue(m_context, text);
    JSValueRef exception = nullptr;
    QElapsedTimer clock;
    clock.start();
    JSObjectCallAsFunction(m_context, JSValueToObject(m_context, callee, nullptr), nullptr, 1, &argument, &exception);
    // From nanoseconds: 2,500,000 become 2.5.
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    JSValueUnprotect(m_context, callee);
    return exception ? std::nullopt : std::optional(milliseconds);
}

QList<PluginPreviewProvider> ScriptPreviewSource::previews() const
{
    if (!m_render)
        return {};
    return {m_provider};
}

QList<PreviewNode> ScriptPreviewSource::renderPreview(const QString &previewID, const QString &text)
{
    // A failed load and an ID other than the declared one get the same answer, and neither counts
    // as a render.
    if (!m_render || previewID != m_provider.previewID)
        return PreviewFailureNodes::noLongerProvided(previewID);
    // Counted before the call, so a render that throws is counted too.
    ++m_renderCount;
    JSValueRef argument = ScriptConversion::stringValue(m_context, text);
    JSValueRef exception = nullptr;
    QElapsedTimer clock;
    clock.start();
    JSValueRef value = JSObjectCallAsFunction(m_context, JSValueToObject(m_context, m_render, nullptr), nullptr, 1, &argument, &exception);
    // Stored before the exception is looked at, so a throwing render still updates it, while the
    // read and decode times keep the values of an earlier render.
    m_lastScriptMs = double(clock.nsecsElapsed()) / 1e6;
    if (exception)
        return PreviewFailureNodes::couldNotDraw(ScriptConversion::text(m_context, exception).value_or(QString()));
    // The answer is decoded right here, with no waiting for a promise to settle, so one is
    // answered with a failure block instead.
    if (ScriptConversion::isPromiseLike(m_context, value))
        return PreviewFailureNodes::returnedPromise();
    // As PreviewNode::nodes reads it, in its two steps, each timed.
    clock.restart();
    const PreviewScriptSnapshot snapshot(m_context, value, 0);
    m_lastReadMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    QList<PreviewNode> nodes = PreviewDecoder(snapshot).nodes(snapshot.root(), 0);
    m_lastDecodeMs = double(clock.nsecsElapsed()) / 1e6;
    return nodes;
}
