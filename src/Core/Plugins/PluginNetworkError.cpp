/*
 * Supplies the sentence a script sees for each kind of failure; two kinds use `text`, the others
 * have fixed wording.
 */
#include "Core/Plugins/PluginNetworkError.h"

QString PluginNetworkError::description() const
{
    switch (kind) {
    case Kind::notAllowed:
        return u"This plugin has not declared "_qs + text + u" in its manifest, or network access for it is switched off."_qs;
    case Kind::transport:
        return text;
    case Kind::unavailableInThisEdition:
        return u"Network access is not available in this edition of Halvenor."_qs;
    case Kind::notHTTPS:
        return u"Only https requests are allowed."_qs;
    case Kind::malformedURL:
        return u"That is not a URL this plugin can request."_qs;
    case Kind::tooManyRequests:
        // Repeats `PluginNetwork::mostInFlight` as a literal, so both must change together; the 5
        // MB below likewise follows `largestResponse`.
        return u"This plugin already has 6 requests in flight."_qs;
    case Kind::tooLarge:
        return u"The response was larger than 5 MB."_qs;
    }
    return text;
}
