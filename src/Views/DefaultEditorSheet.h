#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class DefaultEditorChooser;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The sheet "Open Files in Halvenor": the families of our declared text types, which of them
// open here already, and the claim of the ticked ones. Owns its chooser, made afresh each time
// the sheet is shown.
class DefaultEditorSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize size{500, 520};

    DefaultEditorSheet(std::unique_ptr<DefaultEditorChooser> chooser, std::function<void()> dismiss,
                       QWidget *parent = nullptr);
    ~DefaultEditorSheet() override;

    // Shows a new sheet over the front window, with a chooser for this installation.
    static DefaultEditorSheet *present();
    // The same, with the given chooser.
    static DefaultEditorSheet *present(std::unique_ptr<DefaultEditorChooser> chooser);

    DefaultEditorChooser &chooser() const { return *m_chooser; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *stopButton() const { return m_stop; }

private:
    struct RowViews {
        QString id;
        QCheckBox *box;
        QLabel *status;
        QLabel *note;
    };

    QWidget *rowList();
    QWidget *rowView(int index);
    QLayout *footer();
    void showState();

    std::unique_ptr<DefaultEditorChooser> m_chooser;
    std::function<void()> m_dismiss;
    QList<RowViews> m_rows;
    QWidget *m_list = nullptr;
    QLabel *m_looking;
    QProgressBar *m_spinner;
    QLabel *m_footerText;
    QPushButton *m_stop;
    QPushButton *m_close;
    QPushButton *m_apply;
};
