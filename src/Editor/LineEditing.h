#pragma once

#include <QLocale>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// What the editor's line commands do to the text of a line block (whole lines, each but
// perhaps the last ended by "\n"), as plain text in and text out; the view chooses the blocks,
// makes the edit and sets the selection.
//
// A block is split at every "\n"; when it ends with "\n" the empty piece after it is no line,
// and the result ends with "\n" again. "White space" is the horizontal kind: U+0009 and the
// space separators (Zs); line breaks are never trimmed.
namespace LineEditing {

// The lines of a block, without the empty piece after a final "\n".
struct Lines {
    QList<QStringView> lines;
    bool endsWithLineBreak = false;
};
Lines split(QStringView block);
// Visits the lines of a block in order, as `split` gives them, without making a list; `visit`
// answers false to stop.
void forEachLine(QStringView block, const std::function<bool(QStringView line)> &visit);
// The lines joined with "\n", and a final "\n" when `endsWithLineBreak`.
QString joined(const QList<QStringView> &lines, bool endsWithLineBreak);

bool isHorizontalSpace(QChar c);
QStringView trimmed(QStringView line);
bool isBlank(QStringView line);
// The leading spaces and tabs of a line.
QStringView indentation(QStringView line);

// --- Comments -------------------------------------------------------------------------------
// Whether a block holds nothing but blank lines, or its non-blank lines all start with the
// comment token once trimmed, or not.
enum class CommentState { blank, commented, uncommented };
CommentState commentState(QStringView block, QStringView token);
// Each non-blank line with the token (and one space) taken off after its first occurrence
// when `removing`; otherwise with the token and a space put after its indentation.
QString withLineComments(QStringView block, QStringView token, bool removing);
// The text without its markers when it starts with `start` and ends with `end` (what is left
// when they overlap: nothing), or else wrapped in them.
QString withBlockCommentToggled(QStringView text, QStringView start, QStringView end);

// --- Lines ----------------------------------------------------------------------------------
// Every line trimmed, blank ones dropped, the rest joined by single spaces.
QString joinedLines(QStringView block);
// Every line, empty ones too, behind `unit` (spaces or a tab).
QString indented(QStringView block, QStringView unit);
// One leading tab off every line, or else up to `width` leading spaces.
QString outdented(QStringView block, int width);

// --- Lists of lines -------------------------------------------------------------------------
// Lines in the order of the system's file browser: ICU collation in the language of `locale`
// (English for the C locale, which knows no order but code units), case ignored, runs of
// digits compared by value. The sort is stable: lines that compare equal keep their order in
// either direction.
QString sortedLines(QStringView block, bool ascending, const QLocale &locale = QLocale());
// Each line at its first occurrence only; canonically equivalent lines are the same line.
QString withoutDuplicateLines(QStringView block);
// Without the lines that are blank.
QString withoutEmptyLines(QStringView block);

} // namespace LineEditing
