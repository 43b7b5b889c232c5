#include "Core/Plugins/PluginHostBridge.h"

#include "Core/Plugins/PluginEditorTarget.h"
#include "Core/Plugins/PluginQuotedName.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Core/Plugins/PluginStore.h"
#include "Platform/JavaScript/ScriptConversion.h"

#include <JavaScriptCore/JavaScript.h>

#include <utility>

// The host object's methods on the active editor's text, the plug-in's store and the small
// host services (clipboard, export, folder choice).

namespace {

// The line of `text` that holds `location`: its start and its end past its "\n".
std::pair<qsizetype, qsizetype> hostLineAt(const QString &text, qsizetype location)
{
    const qsizetype start = location <= 0 ? 0 : text.lastIndexOf(u'\n', location - 1) + 1;
    const qsizetype newline = text.indexOf(u'\n', location);
    return {start, newline < 0 ? text.size() : newline + 1};
}

bool hostRangeFits(qint64 location, qint64 length, qsizetype size)
{
    return location >= 0 && length >= 0 && location <= size && length <= size - location;
}

} // namespace

// Editor text

JSValueRef PluginHostBridge::fileName(const Call &call)
{
    PluginEditorTarget *editor = target();
    return call.string(editor ? editor->pluginDisplayName() : QString());
}

JSValueRef PluginHostBridge::filePath(const Call &call)
{
    PluginEditorTarget *editor = target();
    const std::optional<QString> path = editor ? editor->pluginPath() : std::nullopt;
    return path ? call.string(*path) : call.undefined();
}

JSValueRef PluginHostBridge::language(const Call &call)
{
    PluginEditorTarget *editor = target();
    return call.string(editor ? editor->pluginLanguageID() : QStringLiteral("normal"));
}

JSValueRef PluginHostBridge::isReadOnly(const Call &call)
{
    PluginEditorTarget *editor = target();
    return call.boolean(editor && editor->pluginIsReadOnly());
}

JSValueRef PluginHostBridge::text(const Call &call)
{
    PluginEditorTarget *editor = target();
    return call.string(editor ? editor->pluginText() : QString());
}

JSValueRef PluginHostBridge::length(const Call &call)
{
    PluginEditorTarget *editor = target();
    return call.number(editor ? double(editor->pluginText().size()) : 0);
}

JSValueRef PluginHostBridge::lineCount(const Call &call)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.number(0);
    const QString text = editor->pluginText();
    if (text.isEmpty())
        return call.number(1);
    qsizetype count = 0;
    for (qsizetype location = 0; location < text.size(); location = hostLineAt(text, location).second)
        ++count;
    return call.number(double(count));
}

JSValueRef PluginHostBridge::line(const Call &call)
{
    PluginEditorTarget *editor = target();
    JSValueRef given = call.argument(0);
    if (!editor || !JSValueIsNumber(call.context, given))
        return call.string(QString());
    const double wanted = std::trunc(JSValueToNumber(call.context, given, nullptr));
    const QString text = editor->pluginText();
    double number = 1;
    for (qsizetype location = 0; location < text.size() && wanted >= 1; ++number) {
        const auto [start, end] = hostLineAt(text, location);
        if (number == wanted) {
            QString found = text.mid(start, end - start);
            if (found.endsWith(u'\n'))
                found.chop(1);
            return call.string(found);
        }
        location = end;
    }
    return call.string(QString());
}

JSValueRef PluginHostBridge::getRange(const Call &call)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.string(QString());
    const QString text = editor->pluginText();
    const qint64 location = qint64(JSValueToNumber(call.context, call.argument(0), nullptr));
    const qint64 count = qint64(JSValueToNumber(call.context, call.argument(1), nullptr));
    return call.string(hostRangeFits(location, count, text.size()) ? text.mid(location, count) : QString());
}

JSValueRef PluginHostBridge::selection(const Call &call)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.string(QString());
    const QString text = editor->pluginText();
    const TextRange range = editor->pluginSelectedRange();
    return call.string(hostRangeFits(range.location, range.length, text.size()) ? text.mid(range.location, range.length) : QString());
}

JSValueRef PluginHostBridge::selectionRange(const Call &call)
{
    PluginEditorTarget *editor = target();
    const TextRange range = editor ? editor->pluginSelectedRange() : TextRange{};
    JSObjectRef object = JSObjectMake(call.context, nullptr, nullptr);
    JSObjectSetProperty(call.context, object, ScriptString("location").get(), call.number(double(range.location)), 0, nullptr);
    JSObjectSetProperty(call.context, object, ScriptString("length").get(), call.number(double(range.length)), 0, nullptr);
    return object;
}

JSValueRef PluginHostBridge::caretLine(const Call &call)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.number(1);
    const QString text = editor->pluginText();
    const qsizetype caret = std::min<qsizetype>(editor->pluginSelectedRange().location, text.size());
    double number = 1;
    for (qsizetype location = 0; location < caret;) {
        const auto [start, end] = hostLineAt(text, location);
        if (caret < end || end == start)
            break;
        ++number;
        location = end;
    }
    return call.number(number);
}

JSValueRef PluginHostBridge::setSelection(const Call &call)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.fail(u"setSelection was called with no document open."_qs);
    const qint64 location = qint64(JSValueToNumber(call.context, call.argument(0), nullptr));
    const qint64 count = qint64(JSValueToNumber(call.context, call.argument(1), nullptr));
    if (!hostRangeFits(location, count, editor->pluginText().size()))
        return call.fail(u"setSelection(%1, %2) is outside the document."_qs.arg(location).arg(count));
    editor->pluginSelect(TextRange{qsizetype(location), qsizetype(count)});
    return call.undefined();
}

JSValueRef PluginHostBridge::edit(const Call &call, const char *name,
                                  const std::function<std::optional<std::pair<qsizetype, qsizetype>>(const QString &, PluginEditorTarget &)> &range,
                                  const QString &replacement)
{
    PluginEditorTarget *editor = target();
    if (!editor)
        return call.fail(QString::fromLatin1(name) + u" was called with no document open."_qs);
    const QString text = editor->pluginText();
    const std::optional<std::pair<qsizetype, qsizetype>> where = range(text, *editor);
    if (!where)
        return call.undefined();
    if (editor->pluginIsReadOnly())
        return call.fail(pluginQuotedName(editor->pluginDisplayName()) + u" is read-only."_qs);
    const QString title = m_runtime && !m_runtime->runningCommandTitle().isEmpty() ? m_runtime->runningCommandTitle() : u"Plugin"_qs;
    if (!editor->pluginReplace(TextRange{where->first, where->second}, replacement, title))
        return call.fail(u"The edit was refused by the editor."_qs);
    return call.undefined();
}

JSValueRef PluginHostBridge::replaceSelection(const Call &call)
{
    return edit(call, "replaceSelection", [](const QString &, PluginEditorTarget &editor) {
        const TextRange selected = editor.pluginSelectedRange();
        return std::optional(std::pair{selected.location, selected.length});
    }, call.text(0));
}

JSValueRef PluginHostBridge::replaceRange(const Call &call)
{
    const qint64 location = qint64(JSValueToNumber(call.context, call.argument(0), nullptr));
    const qint64 count = qint64(JSValueToNumber(call.context, call.argument(1), nullptr));
    bool outside = false;
    JSValueRef result = edit(call, "replaceRange", [&](const QString &text, PluginEditorTarget &) -> std::optional<std::pair<qsizetype, qsizetype>> {
        if (!hostRangeFits(location, count, text.size())) {
            outside = true;
            return std::nullopt;
        }
        return std::pair{qsizetype(location), qsizetype(count)};
    }, call.text(2));
    return outside ? call.fail(u"replaceRange(%1, %2) is outside the document."_qs.arg(location).arg(count)) : result;
}

JSValueRef PluginHostBridge::setText(const Call &call)
{
    return edit(call, "setText", [](const QString &text, PluginEditorTarget &) {
        return std::optional(std::pair{qsizetype(0), text.size()});
    }, call.text(0));
}

JSValueRef PluginHostBridge::insert(const Call &call)
{
    return edit(call, "insert", [](const QString &, PluginEditorTarget &editor) {
        return std::optional(std::pair{editor.pluginSelectedRange().location, qsizetype(0)});
    }, call.text(0));
}

// Store

JSValueRef PluginHostBridge::storeGet(const Call &call)
{
    const PluginStore *kept = m_handlers.store.get();
    if (!kept)
        return call.undefined();
    const auto found = kept->values().constFind(call.text(0));
    return found != kept->values().cend() ? call.string(*found) : call.undefined();
}

JSValueRef PluginHostBridge::storeSet(const Call &call)
{
    if (!m_handlers.store)
        return call.string(u"This build cannot store plugin data."_qs);
    const std::optional<QString> refusal = m_handlers.store->set(call.text(1), call.text(0));
    return refusal ? call.string(*refusal) : call.undefined();
}

JSValueRef PluginHostBridge::storeRemove(const Call &call)
{
    if (m_handlers.store)
        m_handlers.store->remove(call.text(0));
    return call.undefined();
}

JSValueRef PluginHostBridge::storeKeys(const Call &call)
{
    QStringList keys = m_handlers.store ? m_handlers.store->values().keys() : QStringList();
    std::ranges::sort(keys);
    return call.value(keys);
}

// Clipboard, export and folders

JSValueRef PluginHostBridge::copyToClipboard(const Call &call)
{
    if (!m_handlers.clipboard)
        return call.fail(u"This build cannot use the pasteboard."_qs, call.boolean(false));
    m_handlers.clipboard(call.text(0));
    return call.boolean(true);
}

JSValueRef PluginHostBridge::exportFile(const Call &call)
{
    JSContextRef context = call.context;
    if (!m_handlers.exportFile)
        return call.fail(u"This build cannot export files."_qs, call.boolean(false));
    JSValueRef options = call.argument(0);
    if (!ScriptConversion::object(context, options))
        return call.fail(u"exportFile() needs an object like {name, text}."_qs, call.boolean(false));
    const QString text = ScriptConversion::text(context, ScriptConversion::property(context, options, "text")).value_or(QString());
    QString name = ScriptConversion::text(context, ScriptConversion::property(context, options, "name")).value_or(QString());
    if (name.isEmpty() || name == u"undefined")
        name = u"Untitled.txt"_qs;
    if (name.contains(u'/') || name == u"." || name == u"..")
        return call.fail(u"exportFile() takes a file name, not a path."_qs, call.boolean(false));
    const auto save = [&] { return m_handlers.exportFile(name, text); };
    return call.boolean(m_runtime ? m_runtime->waitOutside(save) : save());
}

JSValueRef PluginHostBridge::chooseFolder(const Call &call)
{
    if (!m_runtime || !m_runtime->isHandlingUserAction())
        return call.fail(u"chooseFolder() must be called directly from a user action."_qs, call.string(QString()));
    if (!m_handlers.chooseFolder)
        return call.fail(u"This build cannot choose folders."_qs, call.string(QString()));
    const QString message = ScriptConversion::string(call.context, ScriptConversion::property(call.context, call.argument(0), "message")).value_or(QString());
    const std::optional<QString> chosen = m_runtime->waitOutside([&] { return m_handlers.chooseFolder(message); });
    return call.string(chosen.value_or(QString()));
}
