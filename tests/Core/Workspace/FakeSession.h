#pragma once

#include "Core/Documents/DocumentSession.h"

#include <QObject>
#include <QUuid>

// A pane's session as the window sees it, with no views: it records whether it was given the
// keyboard and lets a test set the offset at the top of its text and its selection.
class FakeSession : public QObject, public DocumentSession {
public:
    explicit FakeSession(const QUuid &paneID) : m_paneID(paneID) {}

    QUuid paneID() const override { return m_paneID; }
    void setPaneID(const QUuid &paneID) override { m_paneID = paneID; }
    void tearDown() override { tornDown = true; }
    void applySettings(bool) override {}
    void syncFrames() override {}
    void refreshGutterWidth() override {}
    void updateCaretInfo() override {}
    void applySpellChecking() override {}
    void repaintVisible() override {}
    TextRange selectedRange() const override { return selection; }
    void setSelectedRange(TextRange range) override { selection = range; }
    void setEditable(bool) override {}
    void redisplay() override {}
    void replaceEntireText(const QString &, const QString &) override {}
    bool isEditorAreaCollapsed() const override { return collapsed; }
    void setEditorAreaCollapsed(bool value) override { collapsed = value; }
    void focusTextView() override { ++focused; }
    qsizetype topVisibleOffset() const override { return topOffset; }

    bool collapsed = false;
    bool tornDown = false;
    int focused = 0;
    qsizetype topOffset = 0;
    TextRange selection;

private:
    QUuid m_paneID;
};
