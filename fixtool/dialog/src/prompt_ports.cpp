/*
 * Forwards an action's questions and messages to the dialog's prompts. Each one runs modally on
 * the owner's thread, and the calling thread blocks until it has run.
 */
#include "prompt_ports.h"

#include <QWidget>

#include "gui_thread.h"
#include "text_codec.h"

namespace fixwell {

bool QuestionPort::askYesNo(std::string_view text, std::string_view caption) {
    bool yes = false;
    runAndWaitOnThreadOf(
        &owner_, [&] { yes = prompts_.askYesNo(&owner_, fromToolText(text), fromToolText(caption)); });
    return yes;
}

void MessagePort::showMessage(std::string_view text) {
    runAndWaitOnThreadOf(
        &owner_, [&] { prompts_.showMessage(&owner_, fromToolText(text), QLatin1String(kMessageCaption)); });
}

}  // namespace fixwell
