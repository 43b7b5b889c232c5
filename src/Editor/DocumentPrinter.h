#pragma once

#include <QFont>
#include <QString>

#include <memory>

class EditorDocument;
class QPrinter;
class QTextDocument;
class QWidget;

// Puts a document's whole current text on paper: plain black text in the editor font with the
// editor's tab width, wrapped to the printable width, half-inch margins all round, paginated by
// the printer's page. What is printed is a copy of the text: the document, its colours and its
// panes are not involved. Main thread only.
namespace DocumentPrinter {

inline constexpr double marginPoints = 36;
inline constexpr double minimumPrintableWidth = 72;

// 36-point margins on every side, full page, no scaling of its own.
void prepare(QPrinter &printer);
// The width the text is wrapped to, in points: the paper's width less the side margins, but
// never below 72 points.
double printableWidth(const QPrinter &printer);
// The text laid out for `printer`: wrapped to the printable width, tab stops every `tabWidth`
// spaces of `font`, one page per printer page.
std::unique_ptr<QTextDocument> printDocument(const QString &text, const QFont &font, int tabWidth, QPrinter &printer);
// Prints a laid-out text on `printer`, one printer page per page of the text.
void printPages(QTextDocument &document, QPrinter &printer);
// Prints `text` on `printer` under the job title `title`, in the editor's font and tab width.
void print(const QString &text, const QString &title, QPrinter &printer);
// Prints the document's current text on `printer`, titled with its display name.
void print(EditorDocument &document, QPrinter &printer);
// File ▸ Print…: the print dialog over `window`; the document prints when it is accepted.
void showPrintDialog(EditorDocument &document, QWidget *window);

} // namespace DocumentPrinter
