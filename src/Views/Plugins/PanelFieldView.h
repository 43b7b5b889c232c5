#pragma once

#include "Core/Plugins/PanelField.h"
#include "Views/Plugins/PanelFieldClock.h"
#include "Views/Plugins/PanelNodeView.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
struct PanelNodeActions;

// A "field" block: its label, a one-line field (Return submits) or a text box of a few lines,
// and the submit button (Ctrl+Return). The text is the person's while they type: it goes to
// the plug-in as a change 0.6 s after the last edit, only when the plug-in listens for
// changes, and as a submit when asked. A value the plug-in renders replaces the text only
// when it differs from the value it rendered before.
class PanelFieldView : public PanelNodeView {
public:
    static constexpr int changeDelayMs = 600;
    static constexpr int shortestEditor = 46;
    static constexpr int tallestEditor = 92;

    PanelFieldView(Kind kind, const PanelNodeActions &actions,
                   std::unique_ptr<PanelFieldClock> clock = PanelFieldClock::system(), QWidget *parent = nullptr);
    ~PanelFieldView() override;

    void present(const PanelNode &node) override;

    const PanelField &field() const { return m_field; }
    QString text() const;
    // Enabled and holding more than white space.
    bool canSubmit() const;
    // Submits the text when it can be.
    void submit();
    // Takes over the field's rendered value when it differs from the one taken last.
    void adopt();
    // Sends what is waiting now.
    void flush();

    QLabel *label() const { return m_label; }
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEditor() const { return m_editor; }
    QPushButton *submitButton() const { return m_button; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void buildInput(bool multiline);
    void setText(const QString &text);
    void edited();
    void schedule(const QString &text);
    void fitEditor();
    void updateButton();

    const PanelNodeActions &m_actions;
    std::unique_ptr<PanelFieldClock> m_clock;
    PanelField m_field;
    bool m_listens = false;
    std::optional<QString> m_adopted;
    // The text of the change last scheduled, kept until flushed or replaced.
    std::optional<QString> m_waiting;
    QLabel *m_label;
    QWidget *m_box;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_button;
    bool m_settingText = false;
};
