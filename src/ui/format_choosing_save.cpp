/*
 * Asks for a file name and format, lets a writer fill a FormatOutput with packets, and then
 * finishes that output in the chosen format. The calls go in the order Ask, Packets, Finish, since
 * a successful Ask creates the output that the other two use.
 */
#include "ui/format_choosing_save.h"

#include "container/subtitle_files.h"
#include "edit/sup_writer.h"

namespace tivrano {

FormatChoosingSave::FormatChoosingSave(Interaction& ui, const OutputOptions& options)
    : ui_(ui), options_(options) {}

bool FormatChoosingSave::Ask(const std::string& sourceName, const std::string& programFolder) {
  const OutputProposal p = ProposeOutputName(sourceName, programFolder);
  const DialogFilters filters = SaveDialogFilters();
  int filter = -1;
  chosen_ = AskSaveName(ui_, p.folder, p.proposal, filters.descriptions, filters.patterns, &filter);
  if (chosen_.empty()) return false;
  // Has to come before output_ is made, which is built from the options the filter may change.
  ApplySaveDialogFilter(filter, options_);
  output_.emplace(chosen_, options_);
  return true;
}

bool FormatChoosingSave::WritesPacketStream() const {
  return !chosen_.empty() && OutputFormatOf(chosen_, options_).packetStream;
}

FormatChoosingSave::Finished FormatChoosingSave::Finish() {
  if (!output_) return {};
  FormatOutput::Finished f;
  {
    // The inner block ends the busy pointer before any message is put together.
    BusyPointer busy(ui_);
    f = output_->Finish(options_);
  }
  // The loader's own message becomes the reason of the write error.
  if (!f.taken)
    return {false, CannotWriteMessage(chosen_, f.messages.empty() ? "" : f.messages.back())};
  std::vector<std::string> lines = f.written.warnings;
  if (!f.written.ok) lines.push_back(f.written.error);
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  return {f.written.ok, text};
}

}  // namespace tivrano
