/*
 * Prints texts to a PDF and measures the result with pdfinfo and pdftotext, so page breaks,
 * margins, wrapping and tab stops are checked in the finished output. The first three tests call
 * printToPdf, which writes the one file at pdfPath(), and then read it through pageCount, pageText
 * or words; the order matters because these readers print nothing themselves. The last test makes
 * no file and asks for the printable width directly. Distances are in points, 72 to the inch.
 */
#include "Editor/DocumentPrinter.h"

#include "support/IsolatedTest.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

namespace {

// Reads printed PDFs back with Poppler's tools, as a person's viewer would.
class DocumentPrinterTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before the check because googletest still calls TearDown after a
        // skip made here; it is the test body that is left out.
        IsolatedTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }

    QString pdfPath() const { return pathFor(QStringLiteral("printed.pdf")); }

    static QFont font()
    {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSize(10);
        return fixed;
    }

    // Returns the width of a space in points, as printed.
    double printToPdf(const QString &text)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath());
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Follows setPageSize and comes before the document is made; the paper size test likewise
        // calls prepare again after it changes the paper.
        DocumentPrinter::prepare(printer);
        printer.setDocName(QStringLiteral("notes.txt"));
        DocumentPrinter::printPages(*DocumentPrinter::printDocument(text, font(), 4, printer), printer);
        // With the printer as paint device the advance is in printer pixels. At 1200 pixels to the
        // inch, an advance of 100 would be 100 * 72 / 1200 = 6 points.
        return QFontMetricsF(font(), &printer).horizontalAdvance(u' ') * 72 / printer.resolution();
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Waits 20 seconds at the longest. A program that does not start gives an empty string,
        // which pageCount turns into 0 and words() into an empty list, so the tests fail on their
        // expectations.
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    int pageCount() const
    {
        const QString info = run(QStringLiteral("pdfinfo"), {pdfPath()});
        return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    }

    QString pageText(int page) const
    {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                 QStringLiteral("-l"), QString::number(page), pdfPath(), QStringLiteral("-")});
    }

    // Every word with its box in points, from the top-left corner of the page.
    QList<std::pair<QString, QRectF>> words() const
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath(), QStringLiteral("-")});
        QList<std::pair<QString, QRectF>> found;
        // Captures 1 to 4 are the edges of the box and capture 5 is the word.
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        for (const QRegularExpressionMatch &match : word.globalMatch(html)) {
            const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
            const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
            found.append({match.captured(5), QRectF(topLeft, bottomRight)});
        }
        return found;
    }
};

TEST_F(DocumentPrinterTest, LongTextRunsOnOverPagesWithEveryLineOnceAndInOrder)
{
    QStringList lines;
    for (int line = 1; line <= 300; ++line)
        lines << QStringLiteral("line%1").arg(line);
    printToPdf(lines.join(u'\n'));

    const int pages = pageCount();
    // A4 is 842 points high, and half-inch margins leave 770. At about 12 points a line that is 64
    // lines a page, so 300 lines take 5 pages; the bounds leave room for the line height of the
    // system's fixed font.
    ASSERT_GE(pages, 3);
    EXPECT_LE(pages, 6);
    QStringList printed;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(page);
        EXPECT_FALSE(text.trimmed().isEmpty()) << "page " << page << " is blank";
        // pdftotext ends a page with a form feed, which trimming counts as white space, so a line
        // holding nothing else is dropped here.
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                printed << line.trimmed().remove(u'\f');
    }
    printed.removeAll(QString());
    EXPECT_EQ(printed.join(u' ').toStdString(), lines.join(u' ').toStdString());

    // Half-inch margins: the first line starts 36 points in from the left and the top.
    const auto first = words().first();
    EXPECT_EQ(first.first, QStringLiteral("line1"));
    EXPECT_NEAR(first.second.left(), 36, 1.5);
    // The top may lie up to 6 points below the margin, since a word's box need not fill the height
    // of its line.
    EXPECT_GE(first.second.top(), 36 - 1.5);
    EXPECT_LE(first.second.top(), 36 + 6);

    // The job carries the document's name.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdfPath()});
    info.waitForFinished(20000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("notes.txt")));
}

TEST_F(DocumentPrinterTest, ALineWiderThanThePageWrapsInsideTheMargins)
{
    // The word offers no place to break. At about 6 points a letter, the 523 points between the
    // margins hold some 87 letters, so it has to be split over about 5 rows.
    const QString word = QString(400, u'w');
    printToPdf(QStringLiteral("short\n") + word + QStringLiteral(" tail"));
    const double pageWidth = QPageSize(QPageSize::A4).size(QPageSize::Point).width();
    double printedW = 0;
    for (const auto &[text, box] : words()) {
        EXPECT_GE(box.left(), 36 - 1.5) << text.toStdString();
        EXPECT_LE(box.right(), pageWidth - 36 + 1.5) << text.toStdString();
        // The pieces of the split word start with w, while "short" and "tail" do not, so the sizes
        // added up here must come to 400.
        if (text.startsWith(u'w'))
            printedW += text.size();
    }
    EXPECT_EQ(printedW, 400) << "nothing of the long word is cut off";
}

TEST_F(DocumentPrinterTest, TabStopsFallEveryTabWidthSpaces)
{
    // The tab width is the 4 that printToPdf passes on. With a space of 6 points the first stop is
    // at 36 + 24 = 60, and "ab" ends before it at 48.
    const double space = printToPdf(QStringLiteral("\tx\nab\ty"));
    const auto printed = words();
    ASSERT_EQ(printed.size(), 3);
    // In reading order: "ab" (line 2), then "x" (line 1) and "y" (line 2) at the first stop.
    EXPECT_NEAR(printed.at(0).second.left(), 36, 0.5);
    EXPECT_NEAR(printed.at(1).second.left(), 36 + 4 * space, 0.5);
    EXPECT_NEAR(printed.at(2).second.left(), 36 + 4 * space, 0.5) << "ab then a tab reaches the same stop";
}

TEST_F(DocumentPrinterTest, PaperNarrowerThanTheMarginsStillGetsSeventyTwoPointsOfText)
{
    QPrinter printer(QPrinter::HighResolution);
    // Two margins of 36 points would leave 100 - 72 = 28 points for text, so the minimum of 72
    // takes over.
    printer.setPageSize(QPageSize(QSizeF(100, 400), QPageSize::Point));
    DocumentPrinter::prepare(printer);
    EXPECT_EQ(DocumentPrinter::printableWidth(printer), 72);
    printer.setPageSize(QPageSize(QPageSize::A4));
    DocumentPrinter::prepare(printer);
    EXPECT_NEAR(DocumentPrinter::printableWidth(printer), QPageSize(QPageSize::A4).size(QPageSize::Point).width() - 72, 0.5);
}

} // namespace
