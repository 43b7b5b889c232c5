#pragma once

#include <QWidget>

class WebImportModel;
class WebImportView;

// The window of one import, titled after the plug-in that asked. Closing it ends the import
// with nothing.
class WebImportWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize openingSize{1050, 780};

    WebImportWindow(WebImportModel &model, const QString &pluginName);

    WebImportView *view() const { return m_view; }
    // The title for `pluginName`, on one line whatever the name holds.
    static QString titleFor(const QString &pluginName);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WebImportModel &m_model;
    WebImportView *m_view;
};
