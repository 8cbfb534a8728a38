/*
 * Connects the fix tool's log, message and question ports to a terminal's FILE streams. Log lines
 * are written as they come and flushed when the tool shows its last line. Messages are printed
 * with indented continuation lines and counted. Yes/no questions are answered from --yes or --no
 * or read line by line from the input stream, and end of input counts as No.
 */
#include "terminal_ports.h"

#include <cctype>
#include <string>

#include "kvt/posix_net.h"

namespace fixwell::cli {
namespace {

// The first line after `prefix`, every further line indented as far.
void printIndented(std::FILE* out, std::string_view prefix, std::string_view text) {
    // Example: prefix "Message: " and text "a\nb" print "Message: a" and then "b" under the a; a
    // text ending in '\n' adds an indented empty line.
    const std::string indent(prefix.size(), ' ');
    std::string_view lead = prefix;
    while (true) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        std::fprintf(out, "%.*s%.*s\n", static_cast<int>(lead.size()), lead.data(),
                     static_cast<int>(line.size()), line.data());
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
        lead = indent;
    }
}

}  // namespace

void TerminalLogSink::appendLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
}

void TerminalLogSink::showLastLine() {
    std::fflush(out_);
}

void TerminalMessages::showMessage(std::string_view text) {
    // The count lets fix-files fail when any message was shown.
    ++shown_;
    printIndented(out_, "Message: ", text);
    std::fflush(out_);
}

bool TerminalQuestions::askYesNo(std::string_view text, std::string_view caption) {
    // The caption and the question's first line share one line; the empty prefix leaves any
    // further lines unindented.
    std::fprintf(out_, "%.*s: ", static_cast<int>(caption.size()), caption.data());
    printIndented(out_, "", text);
    bool yes = false;
    switch (answers_) {
        case Answers::AlwaysYes:
            yes = true;
            std::fputs("Answer (--yes): Yes\n", out_);
            break;
        case Answers::AlwaysNo:
            std::fputs("Answer (--no): No\n", out_);
            break;
        case Answers::AskOnTerminal:
            yes = readAnswer();
            break;
    }
    std::fflush(out_);
    return yes;
}

bool TerminalQuestions::readAnswer() {
    while (true) {
        std::fputs("Yes or no? [y/n] ", out_);
        std::fflush(out_);
        std::string line;
        int c = 0;
        // Reads one line byte by byte, dropping the newline.
        while ((c = std::fgetc(in_)) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
        }
        if (c == EOF && line.empty()) {
            std::fputs("\nNo answer: No\n", out_);
            return false;
        }
        // A result of 0 means the input is not a terminal, so the answer is echoed into the
        // output.
        if (kvt_file_is_terminal(fileno(in_)) == 0) {
            std::fprintf(out_, "%s\n", line.c_str());  // show what a script answered
        }
        // All blanks are dropped and letters lowered, so " Y es" reads as "yes".
        std::string word;
        for (const char ch : line) {
            if (!std::isspace(static_cast<unsigned char>(ch))) {
                word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            }
        }
        if (word == "y" || word == "yes") {
            return true;
        }
        if (word == "n" || word == "no") {
            return false;
        }
        // An unrecognised last line cut off by end of input counts as No; any other unrecognised
        // line asks again.
        if (c == EOF) {
            std::fputs("\nNo answer: No\n", out_);
            return false;
        }
    }
}

}  // namespace fixwell::cli
