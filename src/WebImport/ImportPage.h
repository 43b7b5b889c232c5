#pragma once

#include <QWebEnginePage>

// The page of the import window. A page from outside may only move it to another web page:
// other schemes ("mailto:", custom ones) are refused silently, and local files are reached only
// from the address field or from a local page, never from an http(s) one.
// Nothing it does reaches the user's files.
class ImportPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    // Whether a navigation to `target`, started from the page at `current`, may go ahead;
    // `typed` for one the user started from the address field.
    static bool allows(const QUrl &target, const QUrl &current, bool typed);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // A page never gets to ask for the user's files: its file fields choose nothing.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
};
