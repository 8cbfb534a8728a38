// The user of the tool's actions in tests: the log lines it saw, its
// scripted answers to questions and the messages it was shown.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fixtool/log_sink.h"
#include "fixtool/message_display.h"
#include "fixtool/user_prompts.h"

namespace fixtool::testing {

class RecordingSink final : public LogSink {
  public:
    void clearLines() override { lines.clear(); }
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    void showLastLine() override {}
    std::vector<std::string> lines;
};

class ScriptedAnswers final : public YesNoQuestion, public MessageDisplay {
  public:
    bool askYesNo(std::string_view text, std::string_view) override {
        questions.emplace_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }

    std::deque<bool> answers;  // no once they are used up
    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

}  // namespace fixtool::testing
