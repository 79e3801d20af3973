#pragma once
// The one door through which the program talks to its user: message boxes, the input box,
// the file and colour dialogs, the busy pointer. The window plugs in real Qt dialogs, the
// tests a scripted stand-in, the command-line tool answers from its flags.
// Qt-free so that the stream and editing layers can report through it.

#include <cstdint>
#include <string>

namespace tivrano {

enum class MsgButtons { Ok, OkCancel, SaveDiscardCancel };
enum class MsgIcon { None, Exclamation };
enum class MsgAnswer { Ok, Cancel, Save, Discard };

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

  // Save dialog; asks nothing before replacing a file; "" when cancelled. A name typed
  // without an extension gets that of the filter it was typed under.
  virtual std::string ShowSaveDialog(const std::string& initialFolder,
                                     const std::string& suggestedPath,
                                     const std::string& filterDescription,
                                     const std::string& filterPattern) = 0;

  // Colour dialog over an RGB word (red in bits 0-7); the initial colour when cancelled.
  // Implementations return ClampPickedColor() of the user's choice.
  virtual uint32_t PickColor(uint32_t initialRgb) = 0;

  // Busy (hourglass) pointer on or off.
  virtual void SetBusy(bool /*busy*/) {}
};

// A picked colour never drops below 2 (red 2): 0 and 1 read as "no colour" elsewhere.
inline uint32_t ClampPickedColor(uint32_t rgb) { return rgb < 2 ? 2u : rgb; }

}  // namespace tivrano
