// How an action of the tool shows a message that the user must confirm (a
// message box with one OK button in the dialog, a line on the terminal in the
// CLI, a record in tests). Called on the thread that runs the action; returns
// when the user has seen the message.
#ifndef FIXTOOL_MESSAGE_DISPLAY_H
#define FIXTOOL_MESSAGE_DISPLAY_H

#include <string_view>

namespace fixtool {

class MessageDisplay {
  public:
    virtual ~MessageDisplay() = default;
    virtual void showMessage(std::string_view text) = 0;
};

}  // namespace fixtool

#endif
