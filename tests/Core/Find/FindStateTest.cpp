/*
 * Checks the starting values of FindState, the signals its setters send, and the conversion
 * between search scopes and their labels. Each test builds what it needs itself, so the tests
 * share no state and can run in any order.
 */
#include "Core/Find/FindState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(FindState, ANewWindowStartsWithAnEmptyQueryInThisFileWithWrapAround)
{
    const FindState find;
    EXPECT_FALSE(find.isVisible());
    EXPECT_FALSE(find.showsReplace());
    EXPECT_EQ(find.scope(), SearchScope::currentFile);
    EXPECT_TRUE(find.query().isEmpty());
    EXPECT_TRUE(find.replacement().isEmpty());
    // Only the fourth flag starts on, the wrap-around of the test's name.
    EXPECT_EQ(find.options(), (FindOptions{false, false, false, true, false}));
    EXPECT_TRUE(find.status().isEmpty());
    EXPECT_TRUE(find.fileFilter().isEmpty());
    EXPECT_EQ(find.focusRequests(), 0);
}

// The find interfaces write back what they show: an unchanged value must not echo.
TEST(FindState, EachPropertyAnnouncesARealChangeOnly)
{
    FindState find;
    QSignalSpy changed(&find, &FindState::changed);
    QSignalSpy query(&find, &FindState::queryChanged);
    QSignalSpy options(&find, &FindState::optionsChanged);
    find.setQuery(u"needle"_qs);
    find.setQuery(u"needle"_qs);
    FindOptions regex = find.options();
    regex.useRegex = true;
    find.setOptions(regex);
    find.setOptions(regex);
    // Derived from the current count, so the value is sure to differ and must announce a change.
    find.setFocusRequests(find.focusRequests() + 1);
    EXPECT_EQ(query.count(), 1);
    EXPECT_EQ(options.count(), 1);
    // One each for the query, the options and the focus request. The repeated setQuery and
    // setOptions calls add nothing.
    EXPECT_EQ(changed.count(), 3);
    // Reads through Qt's property system, so a property named "options" must exist and carry a
    // FindOptions in its QVariant.
    EXPECT_TRUE(find.property("options").value<FindOptions>().useRegex);
}

TEST(FindState, ScopesAreKnownByTheirExactLabels)
{
    EXPECT_EQ(SearchScopes::allCases(), (QList<SearchScope>{SearchScope::currentFile, SearchScope::inFiles}));
    EXPECT_EQ(SearchScopes::fromRawValue(u"In Files"), SearchScope::inFiles);
    EXPECT_EQ(SearchScopes::fromRawValue(u"This File"), SearchScope::currentFile);
    // Case counts: "In Files" is a scope, "in files" gives no value rather than a default.
    EXPECT_EQ(SearchScopes::fromRawValue(u"in files"), std::nullopt);
    EXPECT_EQ(SearchScopes::fromRawValue(u""), std::nullopt);
    // Taking each listed scope to its label and back must return the same scope, which also keeps
    // two of them from sharing a label.
    for (const SearchScope scope : SearchScopes::allCases())
        EXPECT_EQ(SearchScopes::fromRawValue(SearchScopes::rawValue(scope)), scope);
}

} // namespace
