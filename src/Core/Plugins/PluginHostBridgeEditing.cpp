/*
 * Answers script calls by turning JavaScript arguments into QVariants, passing them to m_editor or
 * m_services, and turning what comes back into a JavaScript value. Numbers and strings are read
 * from left to right as optionals, and the first one that gives nothing ends the call before the
 * editor or the store is asked. No result is kept here between calls, so a getter reads the editor
 * afresh. Where a panel may hold the call up, the work goes through the runtime so that the wait
 * is kept apart from the script's own time.
 */
#include "Core/Plugins/PluginHostBridge.h"

#include "Core/Plugins/PluginRuntime.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JavaScript.h>

// The host object's methods on the active editor's text, the plug-in's store and the small
// host services (clipboard, export, folder choice): each converts its arguments, asks
// PluginEditorAPI or PluginHostServices, and hands the answer back.

// Editor text

JSValueRef PluginHostBridge::fileName(const Call &call)
{
    return call.value(m_editor.fileName());
}

JSValueRef PluginHostBridge::filePath(const Call &call)
{
    return call.value(m_editor.filePath());
}

JSValueRef PluginHostBridge::language(const Call &call)
{
    return call.value(m_editor.language());
}

JSValueRef PluginHostBridge::isReadOnly(const Call &call)
{
    return call.value(m_editor.isReadOnly());
}

JSValueRef PluginHostBridge::text(const Call &call)
{
    return call.value(m_editor.text());
}

JSValueRef PluginHostBridge::length(const Call &call)
{
    return call.value(m_editor.length());
}

JSValueRef PluginHostBridge::lineCount(const Call &call)
{
    return call.value(m_editor.lineCount());
}

JSValueRef PluginHostBridge::line(const Call &call)
{
    // An argument that gives no number ends in undefined, without asking the editor for a line.
    const std::optional<QVariant> number = call.asNumber(0);
    return number ? call.value(m_editor.line(*number)) : call.undefined();
}

JSValueRef PluginHostBridge::getRange(const Call &call)
{
    const std::optional<QVariant> location = call.asNumber(0);
    // Length is converted only once location has succeeded, so testing the last optional is enough
    // to know that both can be dereferenced below.
    const std::optional<QVariant> length = location ? call.asNumber(1) : std::nullopt;
    return length ? call.value(m_editor.getRange(*location, *length)) : call.undefined();
}

JSValueRef PluginHostBridge::selection(const Call &call)
{
    return call.value(m_editor.selection());
}

JSValueRef PluginHostBridge::selectionRange(const Call &call)
{
    // The keys in the order scripts see them documented, which a map would sort.
    const QVariantMap range = m_editor.selectionRange().toMap();
    // The object is filled one property at a time because JavaScript lists string keys in the
    // order they were added: location, then length. A key missing from the map reads as an invalid
    // QVariant.
    JSObjectRef object = JSObjectMake(call.context, nullptr, nullptr);
    for (const char *key : {"location", "length"})
        JSObjectSetProperty(call.context, object, ScriptString(key).get(), call.value(range.value(QString::fromLatin1(key))),
                            kJSPropertyAttributeNone, nullptr);
    return object;
}

JSValueRef PluginHostBridge::caretLine(const Call &call)
{
    return call.value(m_editor.caretLine());
}

JSValueRef PluginHostBridge::setSelection(const Call &call)
{
    const std::optional<QVariant> location = call.asNumber(0);
    const std::optional<QVariant> length = location ? call.asNumber(1) : std::nullopt;
    // A set length implies a set location, so neither dereference can meet an empty optional.
    return length ? call.answer(m_editor.setSelection(*location, *length)) : call.undefined();
}

JSValueRef PluginHostBridge::replaceSelection(const Call &call)
{
    const std::optional<QVariant> text = call.asString(0);
    return text ? call.answer(m_editor.replaceSelection(*text)) : call.undefined();
}

JSValueRef PluginHostBridge::replaceRange(const Call &call)
{
    const std::optional<QVariant> location = call.asNumber(0);
    const std::optional<QVariant> length = location ? call.asNumber(1) : std::nullopt;
    // The chain ends with the text: a bad location stops the length from being read, and a bad
    // length stops the text. One test of text therefore covers all three, and the document is not
    // asked to change on a partial set of arguments.
    const std::optional<QVariant> text = length ? call.asString(2) : std::nullopt;
    return text ? call.answer(m_editor.replaceRange(*location, *length, *text)) : call.undefined();
}

JSValueRef PluginHostBridge::setText(const Call &call)
{
    const std::optional<QVariant> text = call.asString(0);
    return text ? call.answer(m_editor.setText(*text)) : call.undefined();
}

JSValueRef PluginHostBridge::insert(const Call &call)
{
    const std::optional<QVariant> text = call.asString(0);
    return text ? call.answer(m_editor.insert(*text)) : call.undefined();
}

// Store

JSValueRef PluginHostBridge::storeGet(const Call &call)
{
    const std::optional<QVariant> key = call.asString(0);
    return key ? call.answer(m_services.storeGet(*key)) : call.undefined();
}

JSValueRef PluginHostBridge::storeSet(const Call &call)
{
    const std::optional<QVariant> key = call.asString(0);
    // The value goes through asString like the key, so a value that gives no string leaves the
    // store unasked and the script gets undefined.
    const std::optional<QVariant> value = key ? call.asString(1) : std::nullopt;
    return value ? call.value(m_services.storeSet(*key, *value)) : call.undefined();
}

JSValueRef PluginHostBridge::storeRemove(const Call &call)
{
    // The script gets undefined whether or not a key could be read, so it cannot tell the two
    // cases apart from the result.
    if (const std::optional<QVariant> key = call.asString(0))
        m_services.storeRemove(*key);
    return call.undefined();
}

JSValueRef PluginHostBridge::storeKeys(const Call &call)
{
    return call.answer(m_services.storeKeys());
}

// Clipboard, export and folders

JSValueRef PluginHostBridge::copyToClipboard(const Call &call)
{
    const std::optional<QVariant> text = call.asString(0);
    // Unlike the editor methods, a missing text gives false here, so the script gets a boolean in
    // that case too.
    return text ? call.answer(m_services.copyToClipboard(*text), call.boolean(false)) : call.boolean(false);
}

JSValueRef PluginHostBridge::exportFile(const Call &call)
{
    const QVariant options = call.options(0, {"name", "text"});
    // The save panel is modal: the time the user takes is not the script's.
    const auto save = [&] { return m_services.exportFile(options); };
    // Without a runtime there is nothing to wait outside of, so the panel is opened directly. The
    // lambda may capture by reference because its answer is needed before this method can return.
    return call.answer(m_runtime ? m_runtime->waitOutside(save) : save(), call.boolean(false));
}

JSValueRef PluginHostBridge::chooseFolder(const Call &call)
{
    const QVariant options = call.options(0, {"message"});
    const auto choose = [&] { return m_services.chooseFolder(options); };
    // The folder panel waits on the user just as the save panel does, so it takes the same way
    // round the script's time. The fallback handed to answer is an empty string, where exportFile
    // hands over false.
    return call.answer(m_runtime ? m_runtime->waitOutside(choose) : choose(), call.string(QString()));
}
