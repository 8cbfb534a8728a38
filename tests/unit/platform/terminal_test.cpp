// The secret line read from a descriptor that is no terminal (a pipe): line
// ends, the buffer's limit and the end of input.
#include <gtest/gtest.h>
#include <kvt/terminal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Reads one secret from a pipe that holds `input`; `text` gets the buffer.
long readFrom(const std::string& input, size_t size, std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) return -999;
    if (write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -998;
    close(ends[1]);
    std::string buffer(size + 1, 'X');  // one guard byte behind the buffer
    const long result = kvt_terminal_read_secret(ends[0], "never shown: ", buffer.data(), size);
    close(ends[0]);
    text = buffer;
    return result;
}

TEST(TerminalSecret, LinesFromAPipe) {
    struct Case {
        const char* input;
        size_t size;
        long result;
        std::string text;  // the buffer up to its first NUL
    };
    const Case cases[] = {
        {"open-sesame\nnext line\n", 32, 11, "open-sesame"},
        {"with-cr\r\n", 32, 7, "with-cr"},
        {"no line end", 32, 11, "no line end"},
        {"\n", 32, 0, ""},
        {"", 32, -ENODATA, ""},
        {"exactly7\n", 9, 8, "exactly7"},             // 8 bytes and the NUL fill the buffer
        {"exactly9!\nrest\n", 9, -EMSGSIZE, ""},      // one byte too long: wiped, not cut
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(readFrom(c.input, c.size, text), c.result) << c.input;
        EXPECT_EQ(std::string(text.c_str()), c.text) << c.input;
        EXPECT_EQ(text[c.size], 'X') << "written past the buffer for " << c.input;
    }
}

TEST(TerminalSecret, MissingBufferAndWipe) {
    EXPECT_EQ(kvt_terminal_read_secret(0, nullptr, nullptr, 8), -EINVAL);
    char secret[] = "secret";
    kvt_secure_wipe(secret, sizeof secret);
    for (const char c : secret) EXPECT_EQ(c, '\0');
    kvt_secure_wipe(nullptr, 4);  // ignored
}

}  // namespace
