// The tool's ports on a terminal: log lines printed as they are written,
// messages printed, questions answered from the command line or asked on the
// terminal.
#ifndef FIXWELL_TERMINAL_PORTS_H
#define FIXWELL_TERMINAL_PORTS_H

#include <cstdio>
#include <string_view>

#include "cli_options.h"
#include "fixtool/log_sink.h"
#include "fixtool/message_display.h"
#include "fixtool/user_prompts.h"

namespace fixwell::cli {

class TerminalLogSink final : public fixtool::LogSink {
  public:
    explicit TerminalLogSink(std::FILE* out) : out_(out) {}
    // A terminal keeps what it has shown.
    void clearLines() override {}
    void appendLine(std::string_view line) override;
    void showLastLine() override;

  private:
    std::FILE* out_;
};

class TerminalMessages final : public fixtool::MessageDisplay {
  public:
    explicit TerminalMessages(std::FILE* out) : out_(out) {}
    void showMessage(std::string_view text) override;
    unsigned shown() const noexcept { return shown_; }

  private:
    std::FILE* out_;
    unsigned shown_ = 0;
};

class TerminalQuestions final : public fixtool::YesNoQuestion {
  public:
    TerminalQuestions(Answers answers, std::FILE* in, std::FILE* out)
        : answers_(answers), in_(in), out_(out) {}
    bool askYesNo(std::string_view text, std::string_view caption) override;

  private:
    bool readAnswer();

    Answers answers_;
    std::FILE* in_;
    std::FILE* out_;
};

}  // namespace fixwell::cli

#endif
