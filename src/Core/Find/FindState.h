#pragma once

#include "Core/Find/FindOptions.h"
#include "Core/Find/SearchScope.h"

#include <QObject>
#include <QString>

class BufferSearch;

// A window's find model: what its find interfaces search for and how, and the one status line
// the find commands write. The pane's find bar, the sidebar's search box, the find dialog and
// the menu commands all edit this one object, so a query typed in one is the query of all.
// Nothing of it is saved: every window starts from the values below. Main thread only.
//
// Each property announces a change of its value with its own signal, then `changed()`;
// assigning the value already held announces nothing.
class FindState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(bool showsReplace READ showsReplace WRITE setShowsReplace NOTIFY showsReplaceChanged)
    Q_PROPERTY(SearchScope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY replacementChanged)
    Q_PROPERTY(FindOptions options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QString fileFilter READ fileFilter WRITE setFileFilter NOTIFY fileFilterChanged)
    Q_PROPERTY(qint64 focusRequests READ focusRequests WRITE setFocusRequests NOTIFY focusRequestsChanged)

public:
    explicit FindState(QObject *parent = nullptr);

    // The find interface (bar or dialog) is shown.
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    // The replacement field and the replace buttons are shown.
    bool showsReplace() const { return m_showsReplace; }
    void setShowsReplace(bool shows);
    SearchScope scope() const { return m_scope; }
    void setScope(SearchScope scope);
    // The text or regular expression to find.
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // The replacement text; a template while `options().useRegex` is on.
    const QString &replacement() const { return m_replacement; }
    void setReplacement(const QString &replacement);
    // Wrap-around on, the other switches off, to begin with.
    const FindOptions &options() const { return m_options; }
    void setOptions(const FindOptions &options);
    // The outcome of the last find command, shown by every find interface; empty for none.
    // Only the find commands write it.
    const QString &status() const { return m_status; }
    void setStatus(const QString &status);
    // The file-name filter of find and replace in files.
    const QString &fileFilter() const { return m_fileFilter; }
    void setFileFilter(const QString &filter);
    // Each rise asks the visible find interface to take the keyboard into its query field; the
    // value itself means nothing.
    qint64 focusRequests() const { return m_focusRequests; }
    void setFocusRequests(qint64 requests);

    // The search of a document's text that the find commands leave to a worker; a new query or
    // new switches stop it, since what it would find is no longer what is looked for.
    BufferSearch &textSearch() { return *m_textSearch; }

signals:
    void isVisibleChanged();
    void showsReplaceChanged();
    void scopeChanged();
    void queryChanged();
    void replacementChanged();
    void optionsChanged();
    void statusChanged();
    void fileFilterChanged();
    void focusRequestsChanged();
    // After the change of any property.
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value, void (FindState::*signal)());

    bool m_isVisible = false;
    bool m_showsReplace = false;
    SearchScope m_scope = SearchScope::currentFile;
    QString m_query;
    QString m_replacement;
    FindOptions m_options;
    QString m_status;
    QString m_fileFilter;
    qint64 m_focusRequests = 0;
    BufferSearch *m_textSearch;
};
