#pragma once

#include <QKeyEvent>
#include <QList>
#include <QWidget>

#include <memory>

class EditorContainerView;
class EditorDocument;
class QLabel;
class QProgressBar;

// Covers a pane's text while its document's file is still being read: the file's name, its
// size and how much of it has been read. Keys typed at the pane meanwhile are kept and typed
// into the text once it is in, so none is lost and none lands in the empty stand-in. It
// follows the pane's size and goes by itself once the text is in (or the read failed).
class DocumentLoadingView : public QWidget {
    Q_OBJECT

public:
    DocumentLoadingView(EditorDocument &document, EditorContainerView *covering);
    ~DocumentLoadingView() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showProgress(double progress);
    // The text is in: the kept keys go to the text view, in order.
    void typeKeptKeys();

    EditorContainerView *m_covering;
    QLabel *m_title;
    QLabel *m_detail;
    QProgressBar *m_bar;
    QList<std::shared_ptr<QKeyEvent>> m_keptKeys;
};
