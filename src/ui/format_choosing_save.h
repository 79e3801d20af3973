#pragma once
// The window's save dialog for the SUP writers (Save SUP, Save merged): it also offers VobSub,
// and for a VobSub (or Matroska) name it hands the writer a SUP file in a temporary folder,
// which Finish() then writes in the chosen format.

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "container/subtitle_files.h"
#include "platform/interaction.h"

namespace tivrano {

// Stands between a SUP writer and the user; everything but the save dialog goes to the
// wrapped interaction unchanged.
class FormatChoosingSave : public Interaction {
 public:
  FormatChoosingSave(Interaction& ui, const OutputOptions& options);
  MsgAnswer Message(const std::string& text, MsgButtons buttons, MsgIcon icon) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string ShowOpenDialog(const std::string& suggestedPath, const std::string& filterDescription,
                             const std::string& filterPattern) override;
  std::string ShowSaveDialog(const std::string& initialFolder, const std::string& suggestedPath,
                             const std::string& filterDescription,
                             const std::string& filterPattern) override;
  uint32_t PickColor(uint32_t initialRgb) override;
  void SetBusy(bool busy) override;

  // After the writer reported success: the conversion into the chosen format. ok when the
  // chosen file holds the stream; message (warnings, or why it failed) is for the caller to
  // show, "" when there is nothing to say.
  struct Finished {
    bool ok = false;
    std::string message;
  };
  Finished Finish();
  // The name the user chose ("" when cancelled).
  const std::string& Chosen() const { return chosen_; }
  // A writer's text with the temporary file's name replaced by the chosen one.
  std::string Shown(const std::string& text) const;

 private:
  Interaction& ui_;
  OutputOptions options_;
  std::string chosen_, written_;
  std::unique_ptr<QTemporaryDir> tmp_;
};

}  // namespace tivrano
