/*
 * Repeats the save dialog until the user cancels, picks a name with nothing to replace, or agrees
 * to replace what is there. The overload without `written` passes the chosen name on as a
 * one-element list, so the loop exists once. Both the dialog and the question go through ui.
 */
#include "platform/interaction.h"

#include <sys/stat.h>

namespace tivrano {

namespace {

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Qt's own wording, so that the question reads as in every other Qt program.
std::string ReplaceQuestion(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name + " already exists.\r\nDo you want to replace it?";
}

}  // namespace

std::string AskSaveName(Interaction& ui, const std::string& initialFolder,
                        const std::string& suggestedPath, const std::string& filterDescription,
                        const std::string& filterPattern, int* chosenFilter) {
  return AskSaveName(
      ui, initialFolder, suggestedPath, filterDescription, filterPattern,
      [](const std::string& chosen) { return std::vector<std::string>{chosen}; }, chosenFilter);
}

std::string AskSaveName(Interaction& ui, const std::string& initialFolder,
                        const std::string& suggestedPath, const std::string& filterDescription,
                        const std::string& filterPattern, const WrittenNames& written,
                        int* chosenFilter) {
  std::string folder = initialFolder;
  std::string suggested = suggestedPath;
  for (;;) {
    const std::string chosen =
        ui.ShowSaveDialog(folder, suggested, filterDescription, filterPattern, chosenFilter);
    if (chosen.empty()) return chosen;
    std::string existing;
    for (const std::string& name : written(chosen)) {
      if (PathExists(name)) {
        existing = name;
        break;
      }
    }
    if (existing.empty()) return chosen;
    // Only the first existing name is asked about, so one Yes covers the rest of the list; an
    // empty list returns above without a question.
    if (ui.Message(ReplaceQuestion(existing), MsgButtons::YesNo, MsgIcon::Exclamation) ==
        MsgAnswer::Yes)
      return chosen;
    // As a Qt save dialog does after No: back to the dialog, on the name that was refused.
    folder.clear();
    // With the folder now empty, the Qt dialog opens in the folder of this path, so the place the
    // user browsed to is kept rather than initialFolder.
    suggested = chosen;
  }
}

}  // namespace tivrano
