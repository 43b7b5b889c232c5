/*
 * Builds the refusals of a plug-in package and turns each into its sentence for the user: a fixed
 * one, or one that draws on the stored text or load error.
 */
#include "Core/Plugins/PluginArchiveError.h"

PluginArchiveError PluginArchiveError::of(Kind kind, const QString &text)
{
    return PluginArchiveError{kind, text, std::nullopt};
}

PluginArchiveError PluginArchiveError::fromLoadError(const PluginLoadError &error)
{
    return PluginArchiveError{Kind::load, {}, error};
}

QString PluginArchiveError::message() const
{
    switch (kind) {
    case Kind::unsafePath:
        return u"The plugin ZIP contains an unsafe path: "_qs + text;
    case Kind::symbolicLink:
        return u"Plugin ZIPs cannot contain symbolic links: "_qs + text;
    case Kind::wrongExtension:
        return u"Choose a file whose name ends in .halvenorplugin.zip."_qs;
    case Kind::unreadable:
        return u"The plugin ZIP could not be read."_qs;
    case Kind::tooManyEntries:
        // The figure is written out by hand, so a change to `mostEntries` must be made here too;
        // the 20 MB below likewise stands for `largestExpanded`, 20 × 1,048,576 = 20,971,520
        // bytes.
        return u"A plugin ZIP may contain at most 1,000 entries."_qs;
    case Kind::tooLarge:
        return u"A plugin may contain at most 20 MB when expanded."_qs;
    case Kind::invalidLayout:
        return u"The ZIP must contain exactly one top-level .halvenorplugin folder."_qs;
    case Kind::fileSystem:
    case Kind::reader:
        return text;
    case Kind::load:
        // A load refusal made through `of` carries no load error, and its text is shown instead.
        return loadError ? loadError->description() : text;
    }
    return text;
}
