#pragma once

#include <QWidget>

class DocumentMapView;
class GutterView;

// The frame of a pane's text: the gutter at the left, the text view (its own scroll area) in
// the middle, the document map at the right. The session makes all three, hands them to the
// container, and sets the two switches from the preferences.
class EditorContainerView : public QWidget {
    Q_OBJECT

public:
    // The map's width while it is shown.
    static constexpr int documentMapWidth = 92;

    // Takes the three views as children, in this order; starts 800 × 600 with the map hidden.
    EditorContainerView(GutterView *gutter, QWidget *scrollView, DocumentMapView *documentMap,
                        QWidget *parent = nullptr);
    ~EditorContainerView() override;

    GutterView *gutter() const { return m_gutter; }
    QWidget *scrollView() const { return m_scrollView; }
    DocumentMapView *documentMap() const { return m_documentMap; }

    // Whether the gutter and the map take their room; the session hides the views and asks
    // for a new layout when it changes these.
    bool showsGutter() const { return m_showsGutter; }
    void setShowsGutter(bool shows) { m_showsGutter = shows; }
    bool showsDocumentMap() const { return m_showsDocumentMap; }
    void setShowsDocumentMap(bool shows) { m_showsDocumentMap = shows; }

    // Places the gutter, the text and the map side by side over the full height.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GutterView *m_gutter;
    QWidget *m_scrollView;
    DocumentMapView *m_documentMap;
    bool m_showsGutter = true;
    bool m_showsDocumentMap = false;
};
