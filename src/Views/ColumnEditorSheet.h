#pragma once

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <expected>
#include <functional>

class CodeTextView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class Workspace;

// The sheet that puts the same text, or a sequence of numbers, at one place on each of several
// lines of the active document: the rows of a column selection (their selected text is
// replaced) or one caret per line of a selection over several lines. Everything it inserts is
// one undo step, "Column Editor". It closes through the dismiss action it was given: by
// Cancel or Escape, or after an insertion that worked; a refused insertion (a read-only
// document, numbers past the 64-bit range) is told in the sheet, which stays open.
class ColumnEditorSheet : public QWidget {
    Q_OBJECT

public:
    enum class Mode { text, number };
    enum class Format { decimal, hexadecimal, octal };

    static constexpr QSize size{380, 330};

    ColumnEditorSheet(Workspace &workspace, std::function<void()> dismiss, QWidget *parent = nullptr);

    // Shows the sheet over the front window for `workspace`.
    static void present(Workspace &workspace);

    // `count` numbers from `start` in steps of `step`, written in `format` (upper-case
    // hexadecimal digits, no prefix, a minus sign before a negative one's magnitude) and, when
    // `padWithZeros`, filled with zeros after any sign to the width of the widest. A value
    // beyond the signed 64-bit range is refused with the message to show.
    [[nodiscard]] static std::expected<QStringList, QString> numberTexts(qint64 start, qint64 step, qsizetype count,
                                                                         Format format, bool padWithZeros);
    // A start or step as typed; 1 when it is empty or not a whole number.
    static qint64 numberOrOne(const QString &entry);

    // How many rows an insertion would go to now; 0 without an active document.
    qsizetype lineCount() const;
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    Format format() const { return m_format; }
    void setFormat(Format format);
    QLineEdit *textField() const { return m_textField; }
    QLineEdit *startField() const { return m_startField; }
    QLineEdit *stepField() const { return m_stepField; }
    QCheckBox *padField() const { return m_padField; }
    QPushButton *insertButton() const { return m_insertButton; }
    // The line under the fields: what the insertion will do, or why it did not.
    QString note() const;

    // Puts the text or numbers into every row, and closes when that worked.
    void insert();

protected:
    void showEvent(QShowEvent *event) override;

private:
    CodeTextView *activeTextView() const;
    QWidget *makeTextPage();
    QWidget *makeNumberPage();
    // The note and the Insert button, for the rows there are now.
    void refresh();
    void showProblem(const QString &message);

    QPointer<Workspace> m_workspace;
    std::function<void()> m_dismiss;
    Mode m_mode = Mode::text;
    Format m_format = Format::decimal;
    QButtonGroup *m_modeButtons;
    QButtonGroup *m_formatButtons;
    QStackedWidget *m_pages;
    QLineEdit *m_textField;
    QLineEdit *m_startField;
    QLineEdit *m_stepField;
    QCheckBox *m_padField;
    QLabel *m_note;
    QPushButton *m_insertButton;
    bool m_showsProblem = false;
    bool m_isDone = false;
};
