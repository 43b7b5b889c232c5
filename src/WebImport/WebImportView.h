#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineView;
class WebImportModel;

// The import window's content, top to bottom: the address and "Load", the page, the options,
// "Preview extraction" with the status and "Import", and the preview of the capture.
class WebImportView : public QWidget {
    Q_OBJECT
public:
    explicit WebImportView(WebImportModel &model, QWidget *parent = nullptr);

    QLineEdit *addressField() const { return m_address; }
    QWebEngineView *browser() const { return m_browser; }

private:
    QLayout *addressRow();
    QLayout *optionsRow();
    QLayout *actionsRow();
    void connectOptions();
    void showModel();

    WebImportModel &m_model;
    QLineEdit *m_address;
    QWebEngineView *m_browser;
    QCheckBox *m_articleOnly;
    QCheckBox *m_selectionOnly;
    QCheckBox *m_attribution;
    QComboBox *m_format;
    QLineEdit *m_include;
    QLineEdit *m_exclude;
    QPushButton *m_preview;
    QLabel *m_status;
    QPushButton *m_import;
    QPlainTextEdit *m_previewText;
};
