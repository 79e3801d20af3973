#include "ui/format_choosing_save.h"

#include "edit/sup_writer.h"
#include "platform/scripted_interaction.h"
#include "stream/loader.h"

namespace tivrano {

FormatChoosingSave::FormatChoosingSave(Interaction& ui, const OutputOptions& options)
    : ui_(ui), options_(options) {}

std::string FormatChoosingSave::Shown(const std::string& text) const {
  std::string shown = text;
  if (!written_.empty() && written_ != chosen_) {
    for (size_t at; (at = shown.find(written_)) != std::string::npos;) {
      shown.replace(at, written_.size(), chosen_);
    }
  }
  return shown;
}

MsgAnswer FormatChoosingSave::Message(const std::string& text, MsgButtons buttons, MsgIcon icon) {
  // The writer names the file it was given: name the one the user chose.
  return ui_.Message(Shown(text), buttons, icon);
}

std::string FormatChoosingSave::InputBox(const std::string& prompt, const std::string& title,
                                         const std::string& defaultText) {
  return ui_.InputBox(prompt, title, defaultText);
}

std::string FormatChoosingSave::ShowOpenDialog(const std::string& suggestedPath,
                                               const std::string& filterDescription,
                                               const std::string& filterPattern) {
  return ui_.ShowOpenDialog(suggestedPath, filterDescription, filterPattern);
}

std::string FormatChoosingSave::ShowSaveDialog(const std::string& initialFolder,
                                               const std::string& suggestedPath, const std::string&,
                                               const std::string&) {
  chosen_ = ui_.ShowSaveDialog(initialFolder, suggestedPath, kSaveFilterDescriptions,
                               kSaveFilterPatterns);
  written_ = chosen_;
  if (chosen_.empty() || FormatOf(chosen_).packetStream) return chosen_;
  tmp_ = std::make_unique<QTemporaryDir>();
  if (!tmp_->isValid()) return chosen_ + ".tivrano-cannot-make-a-temporary-folder/x.sup";
  written_ = tmp_->filePath("stream.sup").toLocal8Bit().toStdString();
  return written_;
}

uint32_t FormatChoosingSave::PickColor(uint32_t initialRgb) { return ui_.PickColor(initialRgb); }

void FormatChoosingSave::SetBusy(bool busy) { ui_.SetBusy(busy); }

FormatChoosingSave::Finished FormatChoosingSave::Finish() {
  if (chosen_.empty()) return {};
  if (written_ == chosen_) return {true, {}};
  // The written SUP file is read back as a stream: only its whole packets travel. The
  // loader's own message becomes the reason of the write error.
  ScriptedInteraction quiet;
  SubtitleStore store;
  const LoadResult back = LoadPrimaryStream(written_, store, quiet, {});
  if (!back.Loaded()) {
    return {false, CannotWriteMessage(chosen_, back.messages.empty() ? "" : back.messages.back())};
  }
  OutputResult r;
  {
    BusyPointer busy(ui_);
    r = WriteSubtitleOutput(store, chosen_, options_);
  }
  std::vector<std::string> lines = r.warnings;
  if (!r.ok) lines.push_back(r.error);
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  return {r.ok, text};
}

}  // namespace tivrano
