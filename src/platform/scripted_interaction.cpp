/*
 * Records each question, then answers it from the front of the matching queue. Note runs between
 * the two, so onAsked can still queue the answer to the very question it is told of.
 */
#include "platform/scripted_interaction.h"

namespace tivrano {

namespace {
// Leaves out as it was when the queue is empty, so the value a caller sets beforehand is its
// default answer.
template <typename T>
bool Pop(std::deque<T>& queue, T& out) {
  if (queue.empty()) return false;
  out = queue.front();
  queue.pop_front();
  return true;
}
}  // namespace

void ScriptedInteraction::Note(Asked a) {
  asked.push_back(a);
  // The callback gets a reference into asked, which holds only until another entry is added.
  if (onAsked) onAsked(asked.back());
}

MsgAnswer ScriptedInteraction::Message(const std::string& text, MsgButtons buttons, MsgIcon) {
  messages.push_back(text);
  Note({"message", text});
  MsgAnswer answer = MsgAnswer::Ok;
  // A plain Ok box takes no answer, so messageAnswers needs entries for OkCancel boxes alone.
  if (buttons == MsgButtons::OkCancel) Pop(messageAnswers, answer);
  if (buttons == MsgButtons::SaveDiscardCancel) {
    answer = MsgAnswer::Discard;
    Pop(saveQuestionAnswers, answer);
  }
  if (buttons == MsgButtons::YesNo) {
    answer = MsgAnswer::Yes;
    Pop(yesNoAnswers, answer);
  }
  return answer;
}

std::string ScriptedInteraction::InputBox(const std::string& prompt, const std::string&,
                                          const std::string& defaultText) {
  inputDefaults.push_back(defaultText);
  Note({"input", prompt});
  std::string answer;
  Pop(inputAnswers, answer);
  return answer;
}

std::string ScriptedInteraction::ShowOpenDialog(const std::string& suggestedPath,
                                                const std::string& filterDescription,
                                                const std::string&) {
  Note({"open", suggestedPath});
  // Added after Note, so onAsked does not yet find this dialog's filter here.
  filters.push_back(filterDescription);
  std::string answer;
  Pop(openAnswers, answer);
  return answer;
}

std::string ScriptedInteraction::ShowSaveDialog(const std::string&,
                                                const std::string& suggestedPath,
                                                const std::string& filterDescription,
                                                const std::string&, int* chosenFilter) {
  Note({"save", suggestedPath});
  filters.push_back(filterDescription);
  std::string answer;
  Pop(saveAnswers, answer);
  int filter = -1;
  // Taken even when the save is cancelled or chosenFilter is null: to give the third save filter
  // 2, queue a filter for the first two as well.
  Pop(saveFilterAnswers, filter);
  if (chosenFilter) *chosenFilter = filter;
  return answer;
}

int ScriptedInteraction::ChooseRow(const std::string& prompt, const std::string&,
                                   const std::vector<std::string>& headers,
                                   const std::vector<std::vector<std::string>>& rows, int current) {
  shownHeaders = headers;
  shownRows = rows;
  shownCurrent = current;
  Note({"rows", prompt});
  int answer = -1;
  Pop(rowAnswers, answer);
  return answer;
}

uint32_t ScriptedInteraction::PickColor(uint32_t initialRgb) {
  Note({"color", std::to_string(initialRgb)});
  uint32_t answer = 0;
  // A cancel hands initialRgb back unchanged; only a queued colour is clamped.
  if (!Pop(colorAnswers, answer)) return initialRgb;
  return ClampPickedColor(answer);
}

}  // namespace tivrano
