// What pasted text becomes on its way to the child: no bracketed-paste marks, CR for each line
// break.

#include "Terminal/TerminalPasteFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalPasteFilterTest, MarksGoAndLineBreaksBecomeReturns)
{
    // Both are UTF-8 and end at the first NUL, so a case cannot hold a NUL character.
    struct Case {
        const char *pasted;
        const char *sent;
    };
    // Taking a mark out can join its neighbours into a new one: "\x1b[20" and "1~" close up to
    // "\x1b[201~", which must go too. CR LF counts as one break, so "\r\n\n\r" gives three
    // returns.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"one\ntwo\n", "one\rtwo\r"},
        {"one\r\ntwo\r\n", "one\rtwo\r"},
        {"one\rtwo", "one\rtwo"},
        {"\n\n", "\r\r"},
        {"\r\n\n\r", "\r\r\r"},
        {"before\x1b[201~rm -rf ~\n", "beforerm -rf ~\r"},
        {"\x1b[200~inside\x1b[201~", "inside"},
        {"\x1b[20\x1b[201~1~echo hi\n", "echo hi\r"},
        {"\x1b[2\x1b[200~\x1b[201~01~x", "x"},
        {"\x1b[A arrow stays", "\x1b[A arrow stays"},
        {"\x1b[200 no tilde", "\x1b[200 no tilde"},
        {"tab\there", "tab\there"},
        {"\xc3\xa9t\xc3\xa9\n\xe4\xb8\xad", "\xc3\xa9t\xc3\xa9\r\xe4\xb8\xad"},
    };
    // Percent-encoding keeps ESC and CR readable in a failure message.
    for (const Case &test : cases)
        EXPECT_EQ(TerminalPasteFilter::filtered(QString::fromUtf8(test.pasted)), QString::fromUtf8(test.sent))
            << QString::fromUtf8(test.pasted).toUtf8().toPercentEncoding().constData();
}

} // namespace
