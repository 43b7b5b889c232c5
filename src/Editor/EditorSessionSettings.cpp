/*
 * Brings one pane in line with the current preferences, and checks spelling around what it shows.
 * `applySettings` pushes theme, font, tabs and wrapping into the views, attributes the document's
 * shared storage when needed, then repaints and lays out. Spelling goes from a request that starts
 * a timer, through a window of text around the visible lines, to the ranges the text view
 * underlines. Most functions here return early without views; `spellingRange` does not test for
 * them and relies on `checkSpelling` having done so.
 */
#include "Editor/EditorSession.h"

#include "Core/Documents/DocumentHighlighting.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/GutterView.h"
#include "Platform/SpellChecker.h"
#include "Text/TextAttributes.h"
#include "Text/TextStorage.h"

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>

// The session's settings, spelling and frames: what follows the preferences rather than the text.

namespace {

// The shortest decimal that reads back as `value`, whole numbers with ".0".
QString decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 13 is written "13" and becomes "13.0"; 7.5 and 1e+20 already show a point or an exponent and
    // stay. Infinity and NaN are kept out by `isfinite`.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// Spelling is checked this many lines above and below the visible ones, so that a short
// scroll finds its words already underlined, but never further than this many units away.
constexpr qsizetype spellingMarginLines = 50;
constexpr qsizetype spellingMarginUnits = 16'384;

// The gutter's numbers, two points smaller than the text but not below 9. The text's font is
// always an installed one (the settings stand the system's fixed-pitch font in for a missing
// family), so its family serves at the smaller size too.
QFont gutterFont(const QFont &textFont)
{
    QFont font = textFont;
    // A 13-point text gives 11-point numbers, a 10-point text gives 9 rather than 8. A font sized
    // in pixels reports -1 points and so ends at 9 as well.
    font.setPointSizeF(std::max<qreal>(textFont.pointSizeF() - 2, 9));
    return font;
}

} // namespace

// --- Settings ---------------------------------------------------------------------------------

void EditorSession::applySettings(bool onlyWhatChanged)
{
    if (!hasViews())
        return;
    CodeTextView &view = *m_textView;
    const AppSettings &settings = AppSettings::shared();
    updateBracketHighlight();

    const Theme theme = settings.currentTheme();
    const QFont font = settings.editorFont();
    // False on the first call, when `m_paintedTheme` is still empty, and on each call that asks
    // for everything, so both paint in full.
    const bool themePainted = onlyWhatChanged && m_paintedTheme && *m_paintedTheme == theme;
    if (!themePainted) {
        view.setTheme(theme);
        view.applyTheme();
    }

    const int tabWidth = settings.effectiveTabWidth();
    view.setIndentWidth(tabWidth);
    view.setUsesSpacesForTabs(settings.insertSpacesForTabs());
    view.setAutoIndents(settings.autoIndent());
    view.setAutoClosesBrackets(settings.autoCloseBrackets());
    view.setColumnSelects(settings.columnSelection());
    view.setCompletesWhileTyping(settings.completeWhileTyping());

    view.setShowsInvisibles(settings.showInvisibles());
    view.setShowsIndentGuides(settings.showIndentGuides());
    view.setShowsWrapIndicators(settings.showWrapIndicators());
    // Columns past a line's end mean nothing while lines wrap.
    const bool virtualSpace = settings.virtualSpace() && !settings.wordWrap();
    view.setAllowsVirtualSpace(virtualSpace);
    // Columns left from when virtual space was allowed are dropped, or the caret would go on
    // standing past its line's end.
    if (!virtualSpace && view.virtualColumns() != 0)
        view.setVirtualColumns(0);
    view.setHighlightsCurrentLine(settings.highlightCurrentLine());

    // A tab width of 4 with a space 7.8 wide puts the tab stops every 31.2.
    const qreal tabInterval = tabWidth * QFontMetricsF(font).horizontalAdvance(u' ');
    view.setTabInterval(tabInterval);
    const QString style = textStyleValue(font, tabInterval);
    const TextAttributes base{
        {TextAttributeKey::font, QVariant::fromValue(font)},
        {TextAttributeKey::paragraphStyle, QVariant(tabInterval)},
        {TextAttributeKey::textStyle, QVariant(style)},
    };
    // The text itself is asked rather than this session, because the storage belongs to all panes
    // of the document: attributes put on through another pane are already there.
    if (!onlyWhatChanged || !carriesThroughout(m_storage, TextAttributeKey::textStyle, style)) {
        view.setFont(font);
        m_storage.beginEditing();
        (void)m_storage.addAttributes(TextRange{0, m_storage.length()}, base);
        m_storage.endEditing();
    }

    setWordWrap(settings.wordWrap());
    view.setEditable(m_document->isEditable());
    applySpellChecking();

    m_gutter->setTheme(theme);
    m_gutter->setFont(gutterFont(font));
    m_gutter->update();
    m_containerView->setShowsGutter(settings.showLineNumbers());
    m_gutter->setVisible(settings.showLineNumbers());
    m_documentMap->setTheme(theme);
    m_containerView->setShowsDocumentMap(settings.showDocumentMap());
    m_documentMap->setVisible(settings.showDocumentMap());
    m_containerView->layoutSubviews();
    if (settings.showDocumentMap())
        m_documentMap->update();
    refreshGutterWidth();
    view.setBackgroundColor(theme.background);

    // The highlighter gets the theme and base attributes before the repaint below, which would
    // otherwise colour with the previous ones.
    if (DocumentHighlighting *colours = highlighter())
        colours->setStyle(theme, base);
    if (!themePainted) {
        repaintVisible();
        m_paintedTheme = theme;
    }
    // `setWordWrap` laid the text out earlier, but the gutter and map may have changed the
    // viewport's size since.
    syncFrames();
    m_gutter->update();
    view.viewport()->update();
}

QString EditorSession::textStyleValue(const QFont &font, qreal tabInterval)
{
    // A 13-point font of family "Courier" with a tab interval of 31.2 gives "Courier 13.0 31.2".
    return font.family() + u' ' + decimal(font.pointSizeF()) + u' ' + decimal(tabInterval);
}

bool EditorSession::carriesThroughout(const TextStorage &storage, const QString &key, const QVariant &value)
{
    bool carries = true;
    storage.enumerateAttributeRuns(TextRange{0, storage.length()}, [&](TextRange, const TextAttributes &attributes) {
        const auto found = attributes.constFind(key);
        carries = found != attributes.cend() && *found == value;
        // A false return has to end the walk at the first run without the value, since `carries`
        // holds only what the last visited run gave.
        return carries;
    });
    return carries;
}

void EditorSession::applySpellChecking()
{
    // Set before the views are tested for, so that `isSpellChecking()` is right even without them.
    m_isSpellChecking =
        AppSettings::shared().spellCheckProse() && proseLanguageIDs().contains(m_document->language().id);
    if (!hasViews())
        return;
    if (m_isSpellChecking) {
        scheduleSpellCheck();
        return;
    }
    // A check still waiting is stopped before the underlines go.
    m_pendingSpelling.stop();
    m_spellingHeldBack = false;
    m_textView->setSpellChecker(nullptr);
    m_textView->setMisspelledRanges({});
}

void EditorSession::scheduleSpellCheck()
{
    // Starting a running timer restarts it, so a burst of requests leads to one check after the
    // last of them.
    if (m_isSpellChecking && !m_isTornDown)
        m_pendingSpelling.start();
}

TextRange EditorSession::spellingRange() const
{
    const TextRange visible = m_textView->visibleCharacterRange();
    const qsizetype length = m_storage.length();
    if (length == 0)
        return {};
    const qsizetype lines = m_storage.lineCount();
    const qsizetype firstLine = std::max<qsizetype>(m_storage.lineAt(visible.location) - spellingMarginLines, 0);
    const qsizetype lastLine = m_storage.lineAt(std::min(visible.end(), length)) + spellingMarginLines;
    qsizetype start = m_storage.lineStart(firstLine);
    // `lastLine` may lie past the end: in a text of 100 lines, 130 fails the test and the range
    // runs to the text's length.
    qsizetype end = lastLine + 1 < lines ? m_storage.lineStart(lastLine + 1) : length;
    // A very long line is read only near what shows of it, from and to white space, so that
    // no word is judged by a part of it.
    if (start < visible.location - spellingMarginUnits) {
        // With the visible text starting at 100,000, reading starts no earlier than 83,616, then
        // moves forward to the first white space. Without any, it starts at the visible text
        // itself.
        start = visible.location - spellingMarginUnits;
        while (start < visible.location && !m_storage.characterAt(start).isSpace())
            ++start;
    }
    if (end > visible.end() + spellingMarginUnits) {
        // The mirror of the step above. `end` is exclusive, so the character before it is the one
        // tested.
        end = visible.end() + spellingMarginUnits;
        while (end > visible.end() && !m_storage.characterAt(end - 1).isSpace())
            --end;
    }
    return TextRange::fromBounds(start, std::max(start, end));
}

void EditorSession::checkSpelling()
{
    // This check covers whatever a waiting one would have, so the timer is stopped even when the
    // call did not come from it.
    m_pendingSpelling.stop();
    if (m_isTornDown || !hasViews() || !m_isSpellChecking)
        return;
    CodeTextView &view = *m_textView;
    const SpellChecker &checker = SpellChecker::shared();
    if (!checker.isAvailable()) {
        view.setMisspelledRanges({});
        return;
    }
    view.setSpellChecker(&checker);
    const TextRange checked = spellingRange();
    QList<TextRange> misspelled;
    // The checker sees only a substring; the location passed along lets its ranges count from the
    // start of the whole text, as the selection below does.
    if (!checked.isEmpty())
        misspelled = checker.misspelledRanges(m_storage.substring(checked).value_or(QString()), checked.location);
    const TextRange selection = view.selectedRange();
    m_spellingHeldBack = false;
    // The -1 that `m_typingCaret` starts with equals no offset, so nothing is held back before the
    // first typing.
    if (selection.isEmpty() && selection.location == m_typingCaret) {
        // Both ends count as touching: a word at 10 of length 3 is held back with the caret
        // anywhere from 10 to 13. The flag records whether a word was really left out.
        m_spellingHeldBack = misspelled.removeIf([&](const TextRange &word) {
            return word.location <= selection.location && selection.location <= word.end();
        }) > 0;
    }
    view.setMisspelledRanges(misspelled);
}

void EditorSession::setWordWrap(bool wraps)
{
    if (!hasViews())
        return;
    // The view wraps at its own width, so each pane keeps its own wrap width.
    m_textView->setWrapsLines(wraps);
    syncFrames();
}

void EditorSession::syncFrames()
{
    if (!hasViews())
        return;
    // The visible rectangle is in the view's coordinates; taking the container's origin away turns
    // it into the layout's.
    m_textView->textLayout()->ensureLayout(m_textView->visibleRect().translated(-m_textView->textContainerOrigin()));
}

void EditorSession::refreshGutterWidth()
{
    if (!hasViews())
        return;
    // The container is laid out again only when `updateWidth` returns true, so most new lines cost
    // no layout.
    if (m_gutter->updateWidth(currentLineIndex().lineCount()))
        m_containerView->layoutSubviews();
}
