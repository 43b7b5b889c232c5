/*
 * Compares two history places; when both name a document, differing identifiers mean no match even
 * if the URLs are equal.
 */
#include "Core/Panes/NavigationPlace.h"

bool NavigationPlace::hasSameTarget(const NavigationPlace &other) const
{
    if (documentID && other.documentID)
        return *documentID == *other.documentID;
    return url && other.url && *url == *other.url;
}
