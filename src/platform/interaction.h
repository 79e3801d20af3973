#pragma once
// The one door through which the program talks to its user: message boxes, the input box,
// the file and colour dialogs, the busy pointer. The window plugs in real Qt dialogs, the
// tests a scripted stand-in, the command-line tool answers from its flags.
// Qt-free so that the stream and editing layers can report through it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tivrano {

enum class MsgButtons { Ok, OkCancel, SaveDiscardCancel, YesNo };
enum class MsgIcon { None, Exclamation };
enum class MsgAnswer { Ok, Cancel, Save, Discard, Yes, No };

class Interaction {
 public:
  virtual ~Interaction() = default;

  // A message box with the application's title. Lines are separated by "\r\n".
  virtual MsgAnswer Message(const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                            MsgIcon icon = MsgIcon::None) = 0;

  // Input box; returns "" when cancelled.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultText) = 0;

  // Filters: a description such as "SUP Files (*.SUP)" and its patterns "*.SUP"; several
  // filters are joined by "|" in both ("SUP Files (*.SUP)|VobSub (*.idx)", "*.SUP|*.idx").

  // Open dialog for an existing file; "" when cancelled.
  virtual std::string ShowOpenDialog(const std::string& suggestedPath,
                                     const std::string& filterDescription,
                                     const std::string& filterPattern) = 0;

  // Save dialog; asks nothing before replacing a file (AskSaveName asks); "" when cancelled.
  // A name typed without an extension gets that of the filter it was typed under. chosenFilter,
  // when given, gets that filter's place in the "|" list (-1 when not known), for filters that
  // share an extension (DVD and Blu-ray .sup).
  virtual std::string ShowSaveDialog(const std::string& initialFolder,
                                     const std::string& suggestedPath,
                                     const std::string& filterDescription,
                                     const std::string& filterPattern,
                                     int* chosenFilter = nullptr) = 0;

  // A choice among rows under column headers (a file's subtitle streams), shown as a list
  // with row `current` chosen at first: the row taken, -1 when cancelled.
  virtual int ChooseRow(const std::string& prompt, const std::string& title,
                        const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows, int current) = 0;

  // Colour dialog over an RGB word (red in bits 0-7); the initial colour when cancelled.
  // Implementations return ClampPickedColor() of the user's choice.
  virtual uint32_t PickColor(uint32_t initialRgb) = 0;

  // Busy (hourglass) pointer on or off.
  virtual void SetBusy(bool /*busy*/) {}
};

// The busy pointer from construction until Off() or the end of the scope, however the work
// ends. Off() ends it early, before a message box: a box over the hourglass looks hung.
class BusyPointer {
 public:
  explicit BusyPointer(Interaction& ui) : ui_(ui) { ui_.SetBusy(true); }
  ~BusyPointer() { Off(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

  void Off() {
    if (on_) ui_.SetBusy(false);
    on_ = false;
  }

 private:
  Interaction& ui_;
  bool on_ = true;
};

// Asks each question (OK / Cancel, with the exclamation icon) in order; false at the first
// Cancel, whose followers are not asked.
inline bool ConfirmEach(Interaction& ui, const std::vector<std::string>& questions) {
  for (const std::string& q : questions) {
    if (ui.Message(q, MsgButtons::OkCancel, MsgIcon::Exclamation) == MsgAnswer::Cancel)
      return false;
  }
  return true;
}

// The save dialog, and for a file that exists already the question a Qt save dialog asks,
// through ui so that tests answer it; No shows the dialog again. "" when cancelled.
std::string AskSaveName(Interaction& ui, const std::string& initialFolder,
                        const std::string& suggestedPath, const std::string& filterDescription,
                        const std::string& filterPattern, int* chosenFilter = nullptr);
// The same for a save that writes other names than the one chosen (the picture export's list
// and its folder): written(chosen) gives them, and the question names the first that exists.
using WrittenNames = std::function<std::vector<std::string>(const std::string& chosen)>;
std::string AskSaveName(Interaction& ui, const std::string& initialFolder,
                        const std::string& suggestedPath, const std::string& filterDescription,
                        const std::string& filterPattern, const WrittenNames& written,
                        int* chosenFilter = nullptr);

// A picked colour never drops below 2 (red 2): 0 and 1 read as "no colour" elsewhere.
inline uint32_t ClampPickedColor(uint32_t rgb) { return rgb < 2 ? 2u : rgb; }

}  // namespace tivrano
