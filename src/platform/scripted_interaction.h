#pragma once
// Interaction for tests and batch use: answers come from queues filled beforehand, every
// message and question is recorded. An empty answer queue gives the "cancel" answer.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/interaction.h"

namespace tivrano {

class ScriptedInteraction : public Interaction {
 public:
  struct Asked {
    std::string kind;  // "message", "input", "open", "save", "rows", "color"
    std::string text;  // message text, prompt or suggested path
  };

  std::deque<MsgAnswer> messageAnswers;  // for OK/Cancel boxes; empty -> Ok
  // For the Save/Discard/Cancel question; empty -> Discard, which goes on as before.
  std::deque<MsgAnswer> saveQuestionAnswers;
  // For Yes/No questions (replace an existing file?); empty -> Yes, which goes on as before.
  std::deque<MsgAnswer> yesNoAnswers;
  std::deque<std::string> inputAnswers;
  std::deque<std::string> openAnswers;
  std::deque<std::string> saveAnswers;
  std::deque<int> saveFilterAnswers;  // the filter each save is chosen under; -1 when empty
  std::deque<uint32_t> colorAnswers;  // empty -> cancel (initial colour)
  std::deque<int> rowAnswers;         // the row each list choice takes; empty -> cancel (-1)

  std::vector<std::string> messages;       // every message text, in order
  std::vector<Asked> asked;                // every interaction, in order
  std::vector<std::string> filters;        // filter descriptions of the file dialogs, in order
  std::vector<std::string> inputDefaults;  // the text each input box offered, in order
  // The last list choice: its headers and rows, and the row it offered.
  std::vector<std::string> shownHeaders;
  std::vector<std::vector<std::string>> shownRows;
  int shownCurrent = -1;
  int busyDepth = 0;
  std::function<void(const Asked&)> onAsked;  // called as each question or message comes up

  MsgAnswer Message(const std::string& text, MsgButtons buttons, MsgIcon icon) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string ShowOpenDialog(const std::string& suggestedPath, const std::string& filterDescription,
                             const std::string& filterPattern) override;
  std::string ShowSaveDialog(const std::string& initialFolder, const std::string& suggestedPath,
                             const std::string& filterDescription, const std::string& filterPattern,
                             int* chosenFilter = nullptr) override;
  int ChooseRow(const std::string& prompt, const std::string& title,
                const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows, int current) override;
  uint32_t PickColor(uint32_t initialRgb) override;
  void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

 private:
  void Note(Asked a);
};

}  // namespace tivrano
