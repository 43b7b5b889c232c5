#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Bytes placed so that the last one is the last readable byte of the process's memory there:
// a read one byte further faults.
class BytesBeforeAGuardPage {
public:
    explicit BytesBeforeAGuardPage(std::string_view bytes)
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        m_size = std::size_t(2 * page);
        m_memory = static_cast<char *>(::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_memory, MAP_FAILED);
        EXPECT_EQ(::mprotect(m_memory + page, std::size_t(page), PROT_NONE), 0);
        char *start = m_memory + page - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        m_view = std::string_view(start, bytes.size());
    }
    ~BytesBeforeAGuardPage() { ::munmap(m_memory, m_size); }

    std::string_view view() const { return m_view; }

private:
    char *m_memory = nullptr;
    std::size_t m_size = 0;
    std::string_view m_view;
};

// libvterm reads past the end of its input for a control after the ESC that ends a string; the
// output of a program can end just there, at the end of what was read from the pty.
TEST(TerminalScreenParserInputTest, AStringEndedAfterAControlIsReadNoFurtherThanItsBytes)
{
    const std::string_view endings[] = {
        "\x1bP\x1b\0\\"sv,
        "\x1b]0;title\x1b\n\\"sv,
        "\x1bPq\x1b\x7f\\"sv,
        "before\x1b]2;t\x1b\0\\after"sv,
    };
    for (std::string_view ending : endings) {
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        TerminalScreen screen(4, 20, 10);
        const BytesBeforeAGuardPage output(ending);
        screen.write(output.view());
        screen.write("ok");
        EXPECT_TRUE(screen.text().contains(QStringLiteral("ok")));
    }
}

} // namespace
