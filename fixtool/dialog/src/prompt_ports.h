// The questions and messages of an action, asked from its worker thread and
// shown modally on the dialog's thread while the action waits for the answer.
#ifndef FIXWELL_PROMPT_PORTS_H
#define FIXWELL_PROMPT_PORTS_H

#include <string_view>

#include "dialog_prompts.h"
#include "fixtool/message_display.h"
#include "fixtool/user_prompts.h"

class QWidget;

namespace fixwell {

// Messages of the tool carry the program's name as their caption.
inline constexpr const char* kMessageCaption = "Fixwell";

class QuestionPort final : public fixtool::YesNoQuestion {
  public:
    QuestionPort(DialogPrompts& prompts, QWidget& owner) : prompts_(prompts), owner_(owner) {}
    bool askYesNo(std::string_view text, std::string_view caption) override;

  private:
    DialogPrompts& prompts_;
    QWidget& owner_;
};

class MessagePort final : public fixtool::MessageDisplay {
  public:
    MessagePort(DialogPrompts& prompts, QWidget& owner) : prompts_(prompts), owner_(owner) {}
    void showMessage(std::string_view text) override;

  private:
    DialogPrompts& prompts_;
    QWidget& owner_;
};

}  // namespace fixwell

#endif
