// Questions an action asks its user: yes/no with a caption (the dialog's
// message box, the CLI's prompt or its --yes/--no answer, a scripted answer in
// tests). Called on the thread that runs the action; returns the answer.
#ifndef FIXTOOL_USER_PROMPTS_H
#define FIXTOOL_USER_PROMPTS_H

#include <string_view>

namespace fixtool {

class YesNoQuestion {
  public:
    virtual ~YesNoQuestion() = default;
    virtual bool askYesNo(std::string_view text, std::string_view caption) = 0;
};

}  // namespace fixtool

#endif
