#pragma once

#include "Views/Sidebar/QuickLookContent.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QuickLookPreviewController;
class QVBoxLayout;

// The application's one preview window, standing in for the desktop's shared preview panel:
// it shows the one file its data source offers, floats beside the editor windows without
// taking the keyboard, and hands the keys typed into it to that source. Main thread only.
class QuickLookPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize preferredSize{720, 560};

    // The panel when one was made; none before the first preview.
    static QuickLookPanel *shared();
    // The panel, made on first use.
    static QuickLookPanel &sharedMaking();

    // The controller whose file the panel shows; it also receives the panel's events first.
    QuickLookPreviewController *dataSource() const { return m_dataSource; }
    void setDataSource(QuickLookPreviewController *controller);

    // Asks the data source for its file again and shows it; with none, shows nothing.
    void reloadData();
    // The file shown and what it was shown as.
    const std::optional<QString> &shownPath() const { return m_shownPath; }
    QuickLookContent::Kind shownKind() const { return m_kind; }
    QWidget *content() const { return m_content; }

    // Shows the panel over `over` (when it is a window on screen), without taking the keyboard.
    void present(QWidget *over);

private:
    explicit QuickLookPanel(QWidget *parent = nullptr);

    QPointer<QuickLookPreviewController> m_dataSource;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    std::optional<QString> m_shownPath;
    QuickLookContent::Kind m_kind = QuickLookContent::Kind::info;
};
