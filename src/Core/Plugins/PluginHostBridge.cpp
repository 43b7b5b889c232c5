/*
 * Gives a plug-in's script the global `halvenor` object and answers the calls made on it. A call
 * enters through `hostMethod`, which finds the runtime from the script context and picks the
 * bridge's method by index; that method reads its arguments through `Call`, checks them, and hands
 * the work to the runtime, the window's handlers or one of the bridge's helpers. Most refusals
 * leave as script exceptions through `Call::fail`, while the secret setters return their message
 * as a string. Work that ends later answers with a promise from the runtime's event loop, joined
 * to its callback by a shared settle slot.
 */
#include "Core/Plugins/PluginHostBridge.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Core/Plugins/GitRepository.h"
#include "Core/Plugins/PluginCredentials.h"
#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginQuotedName.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Platform/Icons.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptString.h"
#include "Platform/NotificationHub.h"

#include <JavaScriptCore/JavaScript.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Method = JSValueRef (PluginHostBridge::*)(const PluginHostBridge::Call &);

// In HalvenorPluginAPI's order.
constexpr std::array<Method, HalvenorPluginAPI::methods.size()> hostMethods = {
    &PluginHostBridge::apiVersion, &PluginHostBridge::addCommand, &PluginHostBridge::addContextMenuItem,
    &PluginHostBridge::addPanel, &PluginHostBridge::addPreview, &PluginHostBridge::measureText,
    &PluginHostBridge::refreshPanels, &PluginHostBridge::log, &PluginHostBridge::openPluginSettings,
    &PluginHostBridge::openURL, &PluginHostBridge::openFile, &PluginHostBridge::openVirtual,
    &PluginHostBridge::openDiff, &PluginHostBridge::folderRoot, &PluginHostBridge::workspaceFolders,
    &PluginHostBridge::canRunInTerminal, &PluginHostBridge::runInTerminal, &PluginHostBridge::canRunQuery,
    &PluginHostBridge::runQuery, &PluginHostBridge::importWebPage, &PluginHostBridge::fetch,
    &PluginHostBridge::canReachNetwork, &PluginHostBridge::hasSecret, &PluginHostBridge::setSecret,
    &PluginHostBridge::clearSecret,
    &PluginHostBridge::repoIsAvailable, &PluginHostBridge::repoSelectFolder, &PluginHostBridge::repoSelectedFolder,
    &PluginHostBridge::repoRoot, &PluginHostBridge::repoHead, &PluginHostBridge::repoLog,
    &PluginHostBridge::repoFiles, &PluginHostBridge::repoShow, &PluginHostBridge::repoLogAsync,
    &PluginHostBridge::repoFilesAsync, &PluginHostBridge::repoShowAsync, &PluginHostBridge::repoTracking,
    &PluginHostBridge::repoBranches, &PluginHostBridge::repoRemotes, &PluginHostBridge::repoDiffAsync,
    &PluginHostBridge::repoCanWrite, &PluginHostBridge::repoStageAsync, &PluginHostBridge::repoUnstageAsync,
    &PluginHostBridge::repoCommitAsync, &PluginHostBridge::repoFetchAsync, &PluginHostBridge::repoPullAsync,
    &PluginHostBridge::repoPushAsync, &PluginHostBridge::repoSwitchAsync, &PluginHostBridge::repoCreateBranchAsync,
    &PluginHostBridge::repoDiscardAsync, &PluginHostBridge::repoAddRemoteAsync, &PluginHostBridge::repoSetRemoteURLAsync,
    &PluginHostBridge::repoRemoveRemoteAsync,
    &PluginHostBridge::fileName, &PluginHostBridge::filePath, &PluginHostBridge::language,
    &PluginHostBridge::isReadOnly, &PluginHostBridge::text, &PluginHostBridge::length,
    &PluginHostBridge::lineCount, &PluginHostBridge::line, &PluginHostBridge::getRange,
    &PluginHostBridge::selection, &PluginHostBridge::selectionRange, &PluginHostBridge::caretLine,
    &PluginHostBridge::setSelection, &PluginHostBridge::replaceSelection, &PluginHostBridge::replaceRange,
    &PluginHostBridge::setText, &PluginHostBridge::insert, &PluginHostBridge::storeGet,
    &PluginHostBridge::storeSet, &PluginHostBridge::storeRemove, &PluginHostBridge::storeKeys,
    &PluginHostBridge::copyToClipboard, &PluginHostBridge::exportFile, &PluginHostBridge::chooseFolder,
};

// The engine's callback does not say which method was called, so each method gets its own instance
// with the index compiled in. The same index picks the name in `hostClass` and the member pointer
// here, so the two lists must agree entry by entry or a script name would run another method. A
// context without an owner answers undefined.
template <size_t Index>
JSValueRef hostMethod(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef *exception)
{
    ScriptContext *script = ScriptContext::of(context);
    auto *runtime = script ? static_cast<PluginRuntime *>(script->owner()) : nullptr;
    if (!runtime)
        return JSValueMakeUndefined(context);
    const PluginHostBridge::Call call{context, count, arguments, exception};
    return (runtime->bridge().*hostMethods[Index])(call);
}

// One engine class for every plug-in: its static functions are the host's methods, read-only
// and not enumerable as built-in methods are.
JSClassRef hostClass()
{
    // Built on first use and kept for the life of the process. `names` is static and never resized
    // because the function table points into its strings, short ones included.
    static const JSClassRef made = [] {
        static std::array<std::string, HalvenorPluginAPI::methods.size()> names;
        // One entry more than there are methods: the engine reads the table up to an entry with a
        // null name.
        static std::array<JSStaticFunction, HalvenorPluginAPI::methods.size() + 1> functions{};
        [&]<size_t... Index>(std::index_sequence<Index...>) {
            ((names[Index] = std::string(HalvenorPluginAPI::methods[Index]),
              functions[Index] = JSStaticFunction{names[Index].c_str(), &hostMethod<Index>,
                                                  kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete}),
             ...);
        }(std::make_index_sequence<HalvenorPluginAPI::methods.size()>());
        functions.back() = JSStaticFunction{nullptr, nullptr, 0};
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Halvenor";
        definition.staticFunctions = functions.data();
        return JSClassCreate(&definition);
    }();
    return made;
}

// Makes the start of an error message read like the call at fault: for the id wrap, `addCommand`
// followed by this gives addCommand("wrap").
QString hostCalled(const QString &text)
{
    return u"(\""_qs + text + u"\")"_qs;
}

// Convention 8: one leading dot dropped, lower-cased, empties dropped.
QSet<QString> hostExtensionSet(const QStringList &entries)
{
    QSet<QString> set;
    for (QString entry : entries) {
        // Only one dot goes: ".TXT" becomes "txt", "..gz" becomes ".gz", and "." becomes empty and
        // is dropped.
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (!entry.isEmpty())
            set.insert(entry.toLower());
    }
    return set;
}

// A null reference, undefined and null all count as absent, so a script that passes `locations:
// null` gets the same default as one that leaves the property out.
bool hostIsAbsent(JSContextRef context, JSValueRef value)
{
    return !value || JSValueIsUndefined(context, value) || JSValueIsNull(context, value);
}

// {width, height}, in that order.
JSObjectRef hostSize(JSContextRef context, double width, double height)
{
    JSObjectRef size = JSObjectMake(context, nullptr, nullptr);
    JSObjectSetProperty(context, size, ScriptString("width").get(), JSValueMakeNumber(context, width), 0, nullptr);
    JSObjectSetProperty(context, size, ScriptString("height").get(), JSValueMakeNumber(context, height), 0, nullptr);
    return size;
}

} // namespace

// An index past the given arguments reads as undefined, as a missing parameter does in a script,
// so methods need not check the count.
JSValueRef PluginHostBridge::Call::argument(size_t index) const
{
    return index < count ? arguments[index] : JSValueMakeUndefined(context);
}

// Lenient reading: an absent argument, or one that cannot be converted, gives an empty string.
// `asString` differs, as it follows the script's own conversion and passes its exception on.
QString PluginHostBridge::Call::text(size_t index) const
{
    JSValueRef value = argument(index);
    if (hostIsAbsent(context, value))
        return {};
    return ScriptConversion::text(context, value).value_or(QString());
}

// Converts as the script's String() would, so a missing argument reads as "undefined", not as
// empty. No value means that the conversion threw, for example in an object's own toString; the
// exception is then already set, and the caller must return at once without doing its work.
std::optional<QVariant> PluginHostBridge::Call::asString(size_t index) const
{
    JSValueRef thrown = nullptr;
    JSStringRef copy = JSValueToStringCopy(context, argument(index), &thrown);
    if (!copy) {
        if (exception)
            *exception = thrown;
        return std::nullopt;
    }
    QString read = ScriptString::text(copy);
    JSStringRelease(copy);
    return read;
}

// Follows the script's number conversion: null gives 0, while a missing argument or a word gives
// NaN, which the caller has to expect. Only a conversion that throws gives no value.
std::optional<QVariant> PluginHostBridge::Call::asNumber(size_t index) const
{
    JSValueRef thrown = nullptr;
    const double number = JSValueToNumber(context, argument(index), &thrown);
    if (thrown) {
        if (exception)
            *exception = thrown;
        return std::nullopt;
    }
    return number;
}

// Reads the named properties of an options object and no others, so whatever else the object holds
// is not converted. An absent property is left out of the map, which lets the receiver tell it
// from one that was given. An argument that is not an object is converted as it stands, leaving
// the receiver to accept or refuse it.
QVariant PluginHostBridge::Call::options(size_t index, std::initializer_list<const char *> keys) const
{
    JSValueRef given = argument(index);
    if (!ScriptConversion::object(context, given))
        return ScriptConversion::toVariant(context, given);
    QVariantMap read;
    for (const char *key : keys) {
        JSValueRef property = ScriptConversion::property(context, given, key);
        if (hostIsAbsent(context, property))
            continue;
        read.insert(QString::fromLatin1(key), ScriptConversion::toVariant(context, property));
    }
    return read;
}

// Turns a result into the method's return: a value is converted, an error is thrown with `empty`
// as the nominal return value.
JSValueRef PluginHostBridge::Call::answer(const PluginCallResult &result, JSValueRef empty) const
{
    return result ? value(*result) : fail(result.error(), empty);
}

JSValueRef PluginHostBridge::Call::undefined() const
{
    return JSValueMakeUndefined(context);
}

JSValueRef PluginHostBridge::Call::boolean(bool value) const
{
    return JSValueMakeBoolean(context, value);
}

JSValueRef PluginHostBridge::Call::number(double value) const
{
    return JSValueMakeNumber(context, value);
}

JSValueRef PluginHostBridge::Call::string(const QString &value) const
{
    return ScriptConversion::stringValue(context, value);
}

// An invalid QVariant becomes undefined here, whereas the same value settles a promise as null.
JSValueRef PluginHostBridge::Call::value(const QVariant &value) const
{
    return value.isValid() ? ScriptConversion::fromVariant(context, value) : undefined();
}

// Leaves the exception for the engine to raise once the method returns, so each caller must return
// this result directly and do nothing after it. A null `empty` stands for undefined.
JSValueRef PluginHostBridge::Call::fail(const QString &message, JSValueRef empty) const
{
    if (exception)
        *exception = ScriptConversion::error(context, message);
    return empty ? empty : undefined();
}

// The editor and service helpers are given functions rather than values, so the target and the
// action state are looked up when they are needed and not fixed at construction. `m_services` is
// built from `m_handlers`, not from the moved-from parameter, so `m_handlers` must be declared
// before it.
PluginHostBridge::PluginHostBridge(PluginRuntime &runtime, PluginHostHandlers handlers)
    : m_runtime(&runtime)
    , m_handlers(std::move(handlers))
    , m_editor([this] { return m_handlers.resolveTarget ? m_handlers.resolveTarget() : nullptr; },
               [this] { return actionState(); })
    , m_services([this] { return actionState(); }, m_handlers)
{
}

PluginHostBridge::~PluginHostBridge()
{
    // Only asks for the stop; it does not wait for a query that is still running.
    m_queryStop.request_stop();
}

void PluginHostBridge::install()
{
    // The class's functions are moved onto a plain object: the engine caches property reads of
    // plain objects, never of objects of a class, and a read costs more than the call it makes.
    ScriptContext &script = m_runtime->scriptContext();
    JSContextRef context = script.context();
    // A temporary source of the function objects; the script is given the plain `halvenor` object
    // instead.
    JSObjectRef host = JSObjectMake(context, hostClass(), nullptr);
    JSObjectRef halvenor = JSObjectMake(context, nullptr, nullptr);
    // Each function is read once from the class object and stored under the same name. The
    // attributes are given again because they belong to the property and not to the function:
    // without them a script could replace or delete a method.
    for (std::string_view method : HalvenorPluginAPI::methods) {
        const ScriptString name(std::string(method).c_str());
        JSObjectSetProperty(context, halvenor, name.get(), JSObjectGetProperty(context, host, name.get(), nullptr),
                            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
    }
    script.defineGlobal("halvenor", halvenor);
    prepareCommandQueries();
}

QString PluginHostBridge::pluginName() const
{
    return m_runtime ? m_runtime->bundle().manifest.name : QString();
}

// Borrowed from the runtime's bundle, so it must not outlive the call; null without a runtime.
const PluginManifest *PluginHostBridge::manifest() const
{
    return m_runtime ? &m_runtime->bundle().manifest : nullptr;
}

std::optional<PluginActionState> PluginHostBridge::actionState() const
{
    return m_runtime ? std::optional(m_runtime->actionState()) : std::nullopt;
}

// Filled by position, so this order must match the fields of PluginCredentialsHandlers. It is put
// together anew for each call from the current handlers.
PluginCredentialsHandlers PluginHostBridge::credentials() const
{
    return {m_handlers.networkAllowed, m_handlers.secret, m_handlers.writeSecret, m_handlers.eraseSecret};
}

// Turns the start of some work into what the script gets. Nothing in `started` means undefined, an
// error means a promise that is already rejected, and success means a pending promise whose settle
// function goes into the shared slot. The work has begun before the slot is filled, so its
// callback must come later, from the event loop. The slot stays empty when the loop refuses a
// promise, which is why the callbacks test it before use.
JSValueRef PluginHostBridge::promise(const Call &call, const std::optional<std::expected<void, QString>> &started,
                                     const std::shared_ptr<PluginEventLoop::Settle> &settle)
{
    if (!started || !m_runtime)
        return call.undefined();
    if (!*started)
        return m_runtime->rejected(started->error());
    PluginEventLoop::Pending pending = m_runtime->loop().pending();
    *settle = std::move(pending.settle);
    return pending.promise;
}

// Registration

JSValueRef PluginHostBridge::apiVersion(const Call &call)
{
    return call.number(HalvenorPluginAPI::version);
}

// The handler is checked before anything is registered, so a call that throws leaves no command
// behind.
JSValueRef PluginHostBridge::addCommand(const Call &call)
{
    if (!m_runtime)
        return call.undefined();
    const QString id = call.text(0);
    if (!ScriptConversion::isFunction(call.context, call.argument(2)))
        return call.fail(u"addCommand"_qs + hostCalled(id) + u" needs a function as its third argument."_qs);
    m_runtime->registerCommand(id, call.text(1), call.argument(2));
    return call.undefined();
}

// Checks every property before it touches the runtime, so an item is registered whole or not at
// all. Leaving out `locations` or `kinds` selects a default, but giving a wrong one throws.
JSValueRef PluginHostBridge::addContextMenuItem(const Call &call)
{
    JSContextRef context = call.context;
    JSValueRef given = call.argument(0);
    if (!ScriptConversion::object(context, given))
        return call.fail(u"addContextMenuItem needs an object with id, title and handler."_qs);
    const QString id = ScriptConversion::stringProperty(context, given, "id");
    const QString title = ScriptConversion::stringProperty(context, given, "title");
    if (id.isEmpty() || title.isEmpty())
        return call.fail(u"addContextMenuItem needs a non-empty id and title."_qs);
    JSValueRef handler = ScriptConversion::property(context, given, "handler");
    if (!ScriptConversion::isFunction(context, handler))
        return call.fail(u"addContextMenuItem"_qs + hostCalled(id) + u" needs a handler function."_qs);

    PluginRuntime::ContextMenuItem item;
    item.id = id;
    item.title = title;
    JSValueRef locations = ScriptConversion::property(context, given, "locations");
    if (hostIsAbsent(context, locations)) {
        item.locations = {PluginContextLocation::tab, PluginContextLocation::sidebar};
    } else {
        const QStringList names = ScriptConversion::strings(context, locations);
        // An empty list is refused like an unknown word: `locations: []` would otherwise make an
        // item that shows nowhere. One unknown name among good ones refuses the whole call too.
        bool unknown = names.isEmpty();
        for (const QString &name : names) {
            if (name == u"tab")
                item.locations.insert(PluginContextLocation::tab);
            else if (name == u"sidebar")
                item.locations.insert(PluginContextLocation::sidebar);
            else
                unknown = true;
        }
        if (unknown)
            return call.fail(u"addContextMenuItem"_qs + hostCalled(id) + u" locations may contain only \"tab\" and \"sidebar\"."_qs);
    }
    JSValueRef kinds = ScriptConversion::property(context, given, "kinds");
    // Files only by default, so a handler is not handed a folder unless its plug-in asked for that
    // with "folder".
    if (hostIsAbsent(context, kinds)) {
        item.kinds = {PluginContextTargetKind::file};
    } else {
        const QStringList names = ScriptConversion::strings(context, kinds);
        bool unknown = names.isEmpty();
        for (const QString &name : names) {
            if (name == u"file")
                item.kinds.insert(PluginContextTargetKind::file);
            else if (name == u"folder")
                item.kinds.insert(PluginContextTargetKind::folder);
            else
                unknown = true;
        }
        if (unknown)
            return call.fail(u"addContextMenuItem"_qs + hostCalled(id) + u" kinds may contain only \"file\" and \"folder\"."_qs);
    }
    item.extensions = hostExtensionSet(ScriptConversion::strings(context, ScriptConversion::property(context, given, "extensions")));
    if (!m_runtime)
        return call.undefined();
    // The id and name come from the manifest and not from the script's object, so an item cannot
    // be registered under another plug-in's name.
    item.pluginID = m_runtime->bundle().manifest.id;
    item.pluginName = m_runtime->bundle().manifest.name;
    m_runtime->registerContextMenuItem(std::move(item), handler);
    return call.undefined();
}

// Requires an id, a title and a render function; the rest is optional and falls back to a default
// instead of throwing.
JSValueRef PluginHostBridge::addPanel(const Call &call)
{
    JSContextRef context = call.context;
    JSValueRef given = call.argument(0);
    if (!ScriptConversion::object(context, given))
        return call.fail(u"addPanel needs an object with id, title, symbol and render."_qs);
    PluginPanel panel;
    panel.panelID = ScriptConversion::stringProperty(context, given, "id");
    panel.title = ScriptConversion::stringProperty(context, given, "title");
    if (panel.panelID.isEmpty() || panel.title.isEmpty())
        return call.fail(u"addPanel needs a non-empty id and title."_qs);
    JSValueRef render = ScriptConversion::property(context, given, "render");
    if (!ScriptConversion::isFunction(context, render))
        return call.fail(u"addPanel"_qs + hostCalled(panel.panelID) + u" needs a render function."_qs);
    const QString symbol = ScriptConversion::stringProperty(context, given, "symbol");
    // The placeholder stays unless the symbol is known. An unknown name is logged for the
    // plug-in's author, while an empty or missing one is accepted silently.
    panel.symbol = QStringLiteral("puzzlepiece.extension");
    if (Icons::isKnown(symbol))
        panel.symbol = symbol;
    else if (!symbol.isEmpty() && m_runtime)
        m_runtime->appendLog(pluginQuotedName(symbol) + u" is not a symbol Halvenor knows; using a placeholder."_qs);
    // An optional handler that is not a function is passed on as null, as if it had not been
    // given, and raises no error.
    const auto handler = [&](const char *name) -> JSValueRef {
        JSValueRef value = ScriptConversion::property(context, given, name);
        return ScriptConversion::isFunction(context, value) ? value : nullptr;
    };
    JSValueRef onSelect = handler("onSelect");
    JSValueRef onSubmit = handler("onSubmit");
    JSValueRef onChange = handler("onChange");
    // The match is exact: "right" gives the right side, and any other value, "Right" and a missing
    // one included, gives the left.
    panel.side = ScriptConversion::stringProperty(context, given, "side") == u"right" ? PanelSide::right : PanelSide::left;
    JSValueRef followsCaret = ScriptConversion::property(context, given, "followsCaret");
    // Goes by the script's own idea of truth, so the non-empty string "false" turns it on.
    panel.followsCaret = followsCaret && JSValueToBoolean(context, followsCaret);
    if (!m_runtime)
        return call.undefined();
    panel.pluginID = m_runtime->bundle().manifest.id;
    panel.pluginName = m_runtime->bundle().manifest.name;
    m_runtime->registerPanel(std::move(panel), render, onSelect, onSubmit, onChange);
    return call.undefined();
}

// Registers a preview once it has an id, a title, a render function and some way to tell which
// documents it can show.
JSValueRef PluginHostBridge::addPreview(const Call &call)
{
    JSContextRef context = call.context;
    JSValueRef given = call.argument(0);
    if (!ScriptConversion::object(context, given))
        return call.fail(u"addPreview needs an object with id, title, extensions and render."_qs);
    PluginPreviewProvider preview;
    preview.previewID = ScriptConversion::stringProperty(context, given, "id");
    preview.title = ScriptConversion::stringProperty(context, given, "title");
    if (preview.previewID.isEmpty() || preview.title.isEmpty())
        return call.fail(u"addPreview needs a non-empty id and title."_qs);
    JSValueRef render = ScriptConversion::property(context, given, "render");
    if (!ScriptConversion::isFunction(context, render))
        return call.fail(u"addPreview"_qs + hostCalled(preview.previewID) + u" needs a render function."_qs);
    preview.fileExtensions = hostExtensionSet(ScriptConversion::strings(context, ScriptConversion::property(context, given, "extensions")));
    // Lower-cased so that "Markdown" and "markdown" are one entry.
    for (const QString &language : ScriptConversion::strings(context, ScriptConversion::property(context, given, "languages")))
        if (!language.isEmpty())
            preview.languageIDs.insert(language.toLower());
    // One of the two sets is enough. The test looks at the cleaned sets, so `extensions: ["."]`
    // without a language is refused as well.
    if (preview.fileExtensions.isEmpty() && preview.languageIDs.isEmpty())
        return call.fail(u"addPreview"_qs + hostCalled(preview.previewID)
                         + u" needs at least one file extension or language to say which documents it can show."_qs);
    if (!m_runtime)
        return call.undefined();
    preview.pluginID = m_runtime->bundle().manifest.id;
    preview.pluginName = m_runtime->bundle().manifest.name;
    m_runtime->registerPreview(std::move(preview), render);
    return call.undefined();
}

// Measures text in the system's general or fixed-width font and answers whole-number sizes. Bad
// options fall back or are clamped, so a wrong size does not throw. Only the start of a long text
// is measured, which bounds the work of one call.
JSValueRef PluginHostBridge::measureText(const Call &call)
{
    JSContextRef context = call.context;
    QString text = call.text(0);
    if (text.isEmpty())
        return hostSize(context, 0, 0);
    // The first 512 characters as a reader counts them, not UTF-16 units.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Each step passes one whole character, so an emoji made of several UTF-16 units counts once
    // and is not cut in half.
    for (int count = 0; count < 512 && graphemes.toNextBoundary() >= 0;)
        ++count;
    // The position is -1 when the text ran out before 512 characters and equals the size when it
    // ends exactly there; neither needs a cut.
    if (graphemes.position() > 0 && graphemes.position() < text.size())
        text.truncate(graphemes.position());

    JSValueRef options = call.argument(1);
    // 13 points unless the script gives a finite number; a string or NaN leaves it as it is.
    double size = 13;
    if (JSValueRef given = ScriptConversion::property(context, options, "size"); given && JSValueIsNumber(context, given)) {
        const double number = JSValueToNumber(context, given, nullptr);
        if (std::isfinite(number))
            size = number;
    }
    // A size of 0 or less becomes 1 and 1000 becomes 400, so the font always gets a positive size.
    size = std::clamp(size, 1.0, 400.0);
    const auto flag = [&](const char *name) {
        JSValueRef value = ScriptConversion::property(context, options, name);
        return value && JSValueToBoolean(context, value);
    };
    const bool bold = flag("bold");
    const bool mono = flag("mono");
    QFont font = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    // Bold means the full bold weight for the fixed-width font but the lighter demi-bold for the
    // general one.
    font.setWeight(bold ? (mono ? QFont::Bold : QFont::DemiBold) : QFont::Normal);
    // No flags are passed, so line breaks in the text count and the height covers all its lines.
    const QSizeF measured = QFontMetricsF(font).size(0, text);
    // Rounded up, so that a box of this size holds the text: a width of 41.2 gives 42.
    return hostSize(context, std::ceil(measured.width()), std::ceil(measured.height()));
}

// The signal carries no plug-in id, so it asks for a refresh of panels in general and not of this
// plug-in's alone.
JSValueRef PluginHostBridge::refreshPanels(const Call &call)
{
    if (m_runtime)
        emit NotificationHub::shared().pluginPanelsNeedRefresh();
    return call.undefined();
}

JSValueRef PluginHostBridge::log(const Call &call)
{
    if (m_runtime)
        m_runtime->appendLog(call.text(0));
    return call.undefined();
}

// Window

JSValueRef PluginHostBridge::openPluginSettings(const Call &call)
{
    // Refused outside a user action, so that a timer or a settled promise cannot bring up the
    // settings on its own.
    if (!m_runtime || !m_runtime->isHandlingUserAction())
        return call.fail(u"openPluginSettings() must be called directly from a user action."_qs);
    if (!m_handlers.openPluginSettings)
        return call.fail(u"This build cannot open plugin settings."_qs);
    // The id is the plug-in's own, so it cannot open the settings of another.
    m_handlers.openPluginSettings(m_runtime->bundle().manifest.id);
    return call.undefined();
}

JSValueRef PluginHostBridge::openURL(const Call &call)
{
    if (!m_runtime || !m_runtime->isHandlingUserAction())
        return call.fail(u"openURL() must be called directly from a user action."_qs);
    // Strict parsing makes a malformed address invalid instead of quietly correcting it.
    const QUrl url(call.text(0), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return call.fail(u"openURL() accepts only an absolute http or https URL."_qs);
    if (!m_handlers.openExternalURL)
        return call.fail(u"This build cannot open web links."_qs);
    m_handlers.openExternalURL(url);
    return call.undefined();
}

// Whether an existing path lies in the open folder or in one of the workspace folders, or is one
// of them. Either handler may be missing; with no folder at all the answer is false.
bool PluginHostBridge::insideWindowFolders(const QString &path) const
{
    QStringList folders;
    if (const std::optional<QString> root = m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt)
        folders << *root;
    // Without the handler this loops over an empty list of the type the handler would return.
    for (const auto &[name, folder] : m_handlers.workspaceFolders ? m_handlers.workspaceFolders() : decltype(m_handlers.workspaceFolders())())
        folders << folder;
    // Where links lead, so that neither a link nor ".." inside a folder reaches past it.
    const QString real = QFileInfo(path).canonicalFilePath();
    return std::ranges::any_of(folders, [&real](const QString &folder) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        // A folder that no longer exists has an empty real path, and without the first test that
        // would match every absolute path. The added slash keeps /work/app from taking in
        // /work/app2.
        return !realFolder.isEmpty() && (real == realFolder || real.startsWith(realFolder + u'/'));
    });
}

// Resolves the path, makes sure something exists there, and only then decides whether the call may
// open it. The existence check has to come first because `insideWindowFolders` compares canonical
// paths, which are empty for a missing file.
JSValueRef PluginHostBridge::openFile(const Call &call)
{
    if (!m_handlers.openFile)
        return call.fail(u"This build cannot open files."_qs);
    const QString given = call.text(0);
    QString path = given;
    if (!given.startsWith(u'/')) {
        const std::optional<QString> root = m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt;
        if (!root)
            return call.fail(u"openFile"_qs + hostCalled(given) + u" is relative and no folder is open."_qs);
        // With the folder /work open, "src/a.c" becomes /work/src/a.c.
        path = *root + u'/' + given;
    }
    // Resolves "." and ".." by text alone, so /work/../etc/x becomes /etc/x; links are left to
    // `insideWindowFolders`.
    path = QDir::cleanPath(path);
    if (!QFileInfo::exists(path))
        return call.fail(u"There is no file at "_qs + path + u'.');
    // A plug-in reads what the window shows: a file from elsewhere only when the person asked
    // for it just now.
    if (!insideWindowFolders(path) && (!m_runtime || !m_runtime->isHandlingUserAction()))
        return call.fail(u"openFile() must be called directly from a user action to open a file outside the window's folders."_qs);
    m_handlers.openFile(path);
    return call.undefined();
}

JSValueRef PluginHostBridge::openVirtual(const Call &call)
{
    return openBuffer(call, "openVirtual", "text", VirtualSource::Presentation::text);
}

JSValueRef PluginHostBridge::openDiff(const Call &call)
{
    return openBuffer(call, "openDiff", "patch", VirtualSource::Presentation::diff);
}

// Shared by `openVirtual` and `openDiff`, which differ in the name used in messages, the property
// that holds the text, and the presentation. Everything is checked before the runtime or the
// window is touched.
JSValueRef PluginHostBridge::openBuffer(const Call &call, const char *name, const char *textProperty,
                                        VirtualSource::Presentation presentation)
{
    JSContextRef context = call.context;
    const QString callName = QString::fromLatin1(name);
    const QString property = QString::fromLatin1(textProperty);
    JSValueRef given = call.argument(0);
    if (!ScriptConversion::object(context, given))
        return call.fail(callName + u" needs an object with key, name and "_qs + property + u'.');
    const QString key = ScriptConversion::stringProperty(context, given, "key");
    const QString title = ScriptConversion::stringProperty(context, given, "name");
    if (key.isEmpty() || title.isEmpty())
        return call.fail(callName + u" needs a non-empty key and name."_qs);
    // An empty string is a valid text, which is why this tests for a missing value and not for
    // emptiness as it does with the key and name.
    const std::optional<QString> text = ScriptConversion::string(context, ScriptConversion::property(context, given, textProperty));
    if (!text)
        return call.fail(callName + hostCalled(key) + u" needs its "_qs + property + u" as a string."_qs);
    if (!m_handlers.openVirtual)
        return call.fail(u"This build cannot open plugin buffers."_qs);
    std::optional<LanguageDefinition> language;
    if (const QString id = ScriptConversion::stringProperty(context, given, "language"); !id.isEmpty())
        language = LanguageRegistry::shared().language(id);
    VirtualSource source;
    source.pluginID = m_runtime ? m_runtime->bundle().manifest.id : QStringLiteral("plugin");
    source.key = key;
    if (const QString label = ScriptConversion::stringProperty(context, given, "label"); !label.isEmpty())
        source.label = label;
    source.presentation = presentation;
    // A diff's merge handler is registered under the buffer's key before the buffer opens, so it
    // is in place by the time the diff shows. Without an `onMerge` function null is registered for
    // the key.
    if (presentation == VirtualSource::Presentation::diff && m_runtime) {
        JSValueRef onMerge = ScriptConversion::property(context, given, "onMerge");
        m_runtime->registerMerge(key, ScriptConversion::isFunction(context, onMerge) ? onMerge : nullptr);
    }
    // The handler answers with a message when it fails and with nothing when the buffer opened, so
    // a value here is the error to throw.
    if (const std::optional<QString> failure = m_handlers.openVirtual(source, title, *text, language))
        return call.fail(*failure);
    return call.undefined();
}

// Undefined both when no folder is open and when the window supplies no handler.
JSValueRef PluginHostBridge::folderRoot(const Call &call)
{
    const std::optional<QString> root = m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt;
    return root ? call.string(*root) : call.undefined();
}

// Lists the workspace folders with their state at the time of the call; each is looked up as a
// repository anew. Without the handler the script gets an empty list, not undefined, so it can
// loop over the answer.
JSValueRef PluginHostBridge::workspaceFolders(const Call &call)
{
    QVariantList folders;
    if (m_handlers.workspaceFolders) {
        const std::optional<QString> root = m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt;
        const std::optional<QString> bound = boundRepositoryFolder();
        for (const auto &[name, path] : m_handlers.workspaceFolders()) {
            // Compared in clean form, so /work/app/ and /work/app are one folder, while `path` is
            // reported as the window gave it. The bound folder is compared as it stands and so
            // must already be clean.
            const QString clean = QDir::cleanPath(path);
            folders.append(QVariantMap{
                {u"name"_qs, name},
                {u"path"_qs, path},
                {u"isSelected"_qs, bound && *bound == clean},
                {u"isActive"_qs, root && QDir::cleanPath(*root) == clean},
                {u"isRepository"_qs, GitRepository::discover(clean).has_value()},
            });
        }
    }
    return call.value(folders);
}

JSValueRef PluginHostBridge::importWebPage(const Call &call)
{
    // An empty slot that the callback shares: the callback has to be made before the promise
    // exists, and `promise` fills the slot afterwards.
    const auto settle = std::make_shared<PluginEventLoop::Settle>();
    return promise(call, m_services.importWebPage([settle](const QVariant &page) {
        if (*settle)
            (*settle)(page);
    }), settle);
}

// Network and credentials

JSValueRef PluginHostBridge::fetch(const Call &call)
{
    const PluginCredentialsHandlers lent = credentials();
    // A stand-in for the network (tests) takes the request once the user's consent would let
    // it go out; every refusal is the model's.
    if (m_handlers.fetch && m_network.canReachNetwork(manifest(), lent))
        return m_handlers.fetch(call.context, call.argument(0));
    const auto settle = std::make_shared<PluginEventLoop::Settle>();
    // Read into plain values now, during the call, so the request that outlives it holds no script
    // values. Properties other than these five are ignored.
    const QVariant request = call.options(0, {"url", "method", "headers", "body", "timeout"});
    return promise(call, m_network.fetch(manifest(), lent, request, [settle](const PluginNetworkAccess::Outcome &outcome) {
        if (!*settle)
            return;
        // Converts the network's outcome to the loop's result type: a response fulfils the
        // promise, an error rejects it with its text.
        if (outcome)
            (*settle)(QVariant(*outcome));
        else
            (*settle)(std::unexpected(outcome.error()));
    }), settle);
}

JSValueRef PluginHostBridge::canReachNetwork(const Call &call)
{
    return call.boolean(m_network.canReachNetwork(manifest(), credentials()));
}

// A name whose conversion threw gives undefined with the exception already set; otherwise the
// answer is true or false.
JSValueRef PluginHostBridge::hasSecret(const Call &call)
{
    const std::optional<QVariant> name = call.asString(0);
    return name ? call.boolean(PluginCredentials::hasSecret(manifest(), credentials(), name->toString())) : call.undefined();
}

// Returns undefined on success and the reason as a string on failure, so a script has to look at
// the returned value: a refusal is not thrown.
JSValueRef PluginHostBridge::setSecret(const Call &call)
{
    const std::optional<QVariant> name = call.asString(0);
    // The value is converted only after the name, so that a second failing conversion cannot
    // replace the first exception.
    const std::optional<QVariant> value = name ? call.asString(1) : std::nullopt;
    if (!value)
        return call.undefined();
    const std::optional<QString> failure = PluginCredentials::setSecret(manifest(), credentials(), name->toString(), value->toString());
    return failure ? call.string(*failure) : call.undefined();
}

// Reports like `setSecret`: a string is the reason of a failure, and undefined means success
// unless the name's conversion threw.
JSValueRef PluginHostBridge::clearSecret(const Call &call)
{
    const std::optional<QVariant> name = call.asString(0);
    if (!name)
        return call.undefined();
    const std::optional<QString> failure = PluginCredentials::clearSecret(manifest(), credentials(), name->toString());
    return failure ? call.string(*failure) : call.undefined();
}
