/*
 * Ties each capability to the manifest field that requests it and to the words shown for it.
 * asks() reads the request, while consent() and rowLabel() build their text without checking it.
 * The texts only describe a permission; nothing here grants or enforces one.
 */
#include "Views/Plugins/PluginCapabilityText.h"

#include "Core/Plugins/PluginManifest.h"

#include <QCoreApplication>

namespace PluginCapabilityText {

namespace {

// tr() needs a class to belong to, so this empty struct gives the free functions one, with its own
// translation context.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PluginCapabilityText)
};

// The hosts keep the manifest's order and none is left out: two hosts A and B read "A, B".
QString hostList(const PluginManifest &manifest)
{
    return manifest.hosts.join(QStringLiteral(", "));
}

} // namespace

// Network access is requested by naming hosts, so an empty list means no request. The other three
// count only at the one level compared here.
bool asks(const PluginManifest &manifest, Capability capability)
{
    switch (capability) {
    case Capability::network:
        return !manifest.hosts.isEmpty();
    case Capability::gitWrite:
        return manifest.git == PluginGitAccess::write;
    case Capability::terminalRun:
        return manifest.terminal == PluginTerminalAccess::run;
    case Capability::commandQuery:
        return manifest.commands == PluginCommandAccess::query;
    }
    // The switch has no default label, so a compiler can warn about a capability that lacks a
    // case; such a value counts as not asked for.
    return false;
}

// The explanations are promises to the user, so a change in what a capability permits must be
// matched here.
Consent consent(const PluginManifest &manifest, Capability capability)
{
    switch (capability) {
    case Capability::network:
        return {Text::tr("Allow network access"), hostList(manifest),
                Text::tr("Only these hosts, over https, and redirects are not followed.")};
    // "The hosts above" in this text points at the network entry, so it reads correctly only when
    // shown below that one.
    case Capability::gitWrite:
        // Discarding is possible, after the user is asked: the promise is what holds.
        return {Text::tr("Allow changes to git"), Text::tr("Stage, commit, fetch, pull, push, switch branches"),
                Text::tr("Commits are made as you. Pushing and pulling reach whatever remote this repository is "
                         "configured with — not the hosts above. Nothing can force-push or reset, discarding changes "
                         "always asks you first, and a pull that would merge is refused.")};
    case Capability::terminalRun:
        return {Text::tr("Allow running commands"), Text::tr("Types commands into a shell in the terminal panel"),
                Text::tr("This is the widest permission here: a command can do anything you can do, including "
                         "reaching the network and changing this repository. Commands are typed into a visible shell "
                         "you can read and stop with Ctrl+C, and only when you press something in the plugin — never "
                         "on a timer.")};
    // This text leans on the terminal entry in the same way, with "the permission above", so the
    // order on screen matters.
    case Capability::commandQuery:
        return {Text::tr("Allow reading command output"), Text::tr("Runs a command out of sight and reads what it printed"),
                Text::tr("As wide as the permission above, and unlike it nothing appears on screen: the plugin runs the "
                         "command out of sight and reads what it printed. It is how a plugin finds out what your "
                         "project contains. Each command takes a press in the plugin — never a timer — and is stopped "
                         "if it runs long.")};
    }
    return {};
}

// The caller passes in the grant state; it is not looked up here. The hosts are named only once
// access is granted, and until then the row says what the plug-in wants.
RowLabel rowLabel(const PluginManifest &manifest, Capability capability, bool granted)
{
    switch (capability) {
    case Capability::network:
        // The host list is appended after translation, so translators see only the fixed words
        // before it.
        return granted ? RowLabel{Text::tr("Network allowed · ") + hostList(manifest), QStringLiteral("network")}
                       : RowLabel{Text::tr("Wants network access"), QStringLiteral("network.slash")};
    case Capability::gitWrite:
        return granted ? RowLabel{Text::tr("Can commit, push and pull"), QStringLiteral("arrow.triangle.branch")}
                       : RowLabel{Text::tr("Wants to change this repository"), QStringLiteral("lock")};
    case Capability::terminalRun:
        return granted ? RowLabel{Text::tr("Can run commands in the terminal"), QStringLiteral("apple.terminal")}
                       : RowLabel{Text::tr("Wants to run commands"), QStringLiteral("lock")};
    case Capability::commandQuery:
        return granted ? RowLabel{Text::tr("Can run commands and read their output"),
                                  QStringLiteral("chevron.left.forwardslash.chevron.right")}
                       : RowLabel{Text::tr("Wants to run commands and read their output"), QStringLiteral("lock")};
    }
    return {};
}

} // namespace PluginCapabilityText
