// Answers the dialog's message boxes and file dialog for tests, and records
// what was shown and on which thread.
#ifndef FIXWELL_TEST_SCRIPTED_PROMPTS_H
#define FIXWELL_TEST_SCRIPTED_PROMPTS_H

#include <QString>
#include <QThread>
#include <deque>
#include <optional>
#include <vector>

#include "dialog_prompts.h"

namespace fixwell::test {

struct ShownPrompt {
    QString text;
    QString caption;
    QThread* thread = nullptr;
};

class ScriptedPrompts final : public DialogPrompts {
  public:
    bool askYesNo(QWidget*, const QString& text, const QString& caption) override {
        questions.push_back({text, caption, QThread::currentThread()});
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(QWidget*, const QString& text, const QString& caption) override {
        messages.push_back({text, caption, QThread::currentThread()});
    }
    std::optional<QString> chooseFirmwareFile(QWidget*) override {
        ++fileDialogsShown;
        return chosenFile;
    }

    std::deque<bool> answers;           // for the questions, in order; No when used up
    std::optional<QString> chosenFile;  // none: the user cancels
    std::vector<ShownPrompt> questions;
    std::vector<ShownPrompt> messages;
    int fileDialogsShown = 0;
};

}  // namespace fixwell::test

#endif
