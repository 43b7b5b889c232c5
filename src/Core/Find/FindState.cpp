/*
 * Holds the find values and announces their changes. The setters all go through `assign`, and a
 * changed query or changed options also reach `BufferSearch::cancel`.
 */
#include "Core/Find/FindState.h"

#include "Core/Find/BufferSearch.h"

FindState::FindState(QObject *parent) : QObject(parent), m_textSearch(new BufferSearch(this))
{
    m_options.wrapAround = true;
    // Connected before any outside listener can be, so the old search is told to stop before
    // others react to the new query.
    connect(this, &FindState::queryChanged, m_textSearch, &BufferSearch::cancel);
    connect(this, &FindState::optionsChanged, m_textSearch, &BufferSearch::cancel);
}

template <typename T>
void FindState::assign(T &field, const T &value, void (FindState::*signal)())
{
    if (field == value)
        return;
    // Stored before the signals go out, so a slot that reads the property sees the new value, and
    // one that sets it again stops at the comparison above.
    field = value;
    emit(this->*signal)();
    emit changed();
}

void FindState::setVisible(bool visible) { assign(m_isVisible, visible, &FindState::isVisibleChanged); }
void FindState::setShowsReplace(bool shows) { assign(m_showsReplace, shows, &FindState::showsReplaceChanged); }
void FindState::setScope(SearchScope scope) { assign(m_scope, scope, &FindState::scopeChanged); }
void FindState::setQuery(const QString &query) { assign(m_query, query, &FindState::queryChanged); }
void FindState::setReplacement(const QString &replacement) { assign(m_replacement, replacement, &FindState::replacementChanged); }
void FindState::setOptions(const FindOptions &options) { assign(m_options, options, &FindState::optionsChanged); }
void FindState::setStatus(const QString &status) { assign(m_status, status, &FindState::statusChanged); }
void FindState::setFileFilter(const QString &filter) { assign(m_fileFilter, filter, &FindState::fileFilterChanged); }
void FindState::setFocusRequests(qint64 requests) { assign(m_focusRequests, requests, &FindState::focusRequestsChanged); }
