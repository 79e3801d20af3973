// The window's command handlers: thin, each calling the layer that does the work.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "convert/text_secondary.h"
#include "edit/exact_merge_file.h"
#include "edit/merged_writer.h"
#include "edit/pgs_merge.h"
#include "edit/sup_writer.h"
#include "palette/palette_commands.h"
#include "palette/palette_writer.h"
#include "platform/file_helpers.h"
#include "platform/qt_interaction.h"
#include "platform/text_helpers.h"
#include "render/merged_view.h"
#include "stream/loader.h"
#include "text/text_subtitles.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace tivrano {

namespace {

// "Jump to subtitle Nr. (1..N):"
std::string GoToPrompt(int32_t count) {
  return "Jump to subtitle Nr. (1.." + std::to_string(count) + "):";
}

// The open dialog over every format the table reads, at the file on view or in folder.
std::string AskForStream(Interaction& ui, const std::string& onView, const std::string& folder) {
  const DialogFilters filters = OpenDialogFilters();
  return ui.ShowOpenDialog(onView.empty() ? folder + "/" : onView, filters.descriptions,
                           filters.patterns);
}

// The secondary's open dialog: the streams' filters, and text subtitles, which a merge draws.
std::string AskForSecondary(Interaction& ui, const std::string& onView, const std::string& folder) {
  DialogFilters filters = OpenDialogFilters();
  filters.descriptions += "|Text Subtitles (*.srt;*.vtt;*.ass;*.ssa)";
  filters.patterns += "|*.srt;*.vtt;*.ass;*.ssa";
  return ui.ShowOpenDialog(onView.empty() ? folder + "/" : onView, filters.descriptions,
                           filters.patterns);
}

// A text secondary (SRT, WebVTT, ASS) drawn on the primary's frame in the default style: as
// PGS beside a PGS primary; as DVD subtitles in the palette entries a DVD primary leaves,
// as tivrano-cli merge draws it; *merged is then the swatches with the text's colours in
// those entries, which the merge writes as the stream's palette.
LoadResult LoadTextSecondaryFor(const SubtitleStore& primary, const ViewContext& view,
                                const std::string& primaryPath, const std::string& path,
                                int64_t lastPrimaryStart, SubtitleStore& into,
                                std::optional<Palette>& merged) {
  TextSecondaryTarget target;
  target.pgs = !primary.IsDvd();
  target.frame = target.pgs && primary.frame.width > 0
                     ? FrameDimensions{primary.frame.width, primary.frame.height}
                     : FrameDimensions{view.frame.Width(), view.frame.Height()};
  if (primary.frame.rateCode) target.rateCode = primary.frame.rateCode;
  target.palette = view.palette;
  std::string said;  // the lines as one message
  if (!target.pgs) {
    target.freeEntries = FreePaletteEntries(primary);
    if (target.freeEntries.empty()) said = NoFreeEntryWarning(primaryPath);
  }
  TextSecondaryLoad load = LoadTextSecondary(path, "", TextStyle{}, target, lastPrimaryStart);
  for (const std::string& m : load.messages) said += (said.empty() ? "" : "\r\n") + m;
  if (!load.drawn.ok) return CannotReadInput(said);
  into = std::move(load.drawn.store);
  if (!target.pgs) merged = load.drawn.palette;
  LoadResult r{LoadOutcome::Loaded, {}, {}};
  if (!said.empty()) r.messages.push_back(said);
  r.report = path + ": " + std::to_string(into.Count()) + " subtitles drawn from its text";
  return r;
}

}  // namespace

bool MainWindow::FinishSave(FormatChoosingSave& save) {
  const FormatChoosingSave::Finished f = save.Finish();
  if (!f.message.empty()) ui_.Message(f.message);
  return f.ok;
}

void MainWindow::onLoadSupClicked() { LoadSup(nullptr); }

void MainWindow::LoadSup(const std::string* given) {
  if (!MayDropEdits()) return;
  // Only a chosen file empties the stores: a cancelled dialog leaves the stream on view as
  // it was, counted and editable.
  const std::string path =
      given ? *given : AskForStream(ui_, fileNameEdit->text().toStdString(), StartFolder());
  if (path.empty()) return;
  // A load that read nothing has given back the streams: every control stays as it was.
  if (RunPrimaryLoad(path) != LoadOutcome::Loaded) return;
  SetPrimaryEditingEnabled(true);
  ApplyLoadEnables();
}

void MainWindow::onPrevClicked() {
  if (current_.Failed()) {
    current_.Set(0);
    return;
  }
  const int32_t n = current_.Number();
  if (n <= 1 || !store_.HasEntry(n - 2)) return;
  if (ShowForNavigation(n - 2)) {
    if (n - 1 == 1) prevButton->setEnabled(false);
    nextButton->setEnabled(true);
  }
}

void MainWindow::onNextClicked() {
  // The number on show is the index of the one after it; "?" reads as 0.
  const int32_t i = current_.Number();
  if (!store_.HasEntry(i)) return;
  if (ShowForNavigation(i)) {
    if (i + 1 == store_.Count()) nextButton->setEnabled(false);
    prevButton->setEnabled(true);
  }
}

void MainWindow::onGoToClicked() {
  GoToAnswer(ui_.InputBox(GoToPrompt(store_.Count()), "Jump to subtitle", "1"));
}

void MainWindow::GoToAnswer(const std::string& answer) {
  if (answer.empty()) return;
  const std::optional<int32_t> n = GoToNumber(answer, store_.Count());
  if (!n) {
    ui_.Message("Illegal number!");
    return;
  }
  GoToSubtitle(*n);
}

void MainWindow::GoToSubtitle(int32_t n) {
  // Shown at once, with no stop at the one before it: the list follows the current subtitle.
  if (store_.HasEntry(n - 1)) ShowForNavigation(n - 1);
  nextButton->setEnabled(n != store_.Count());
  prevButton->setEnabled(n != 1);
}

void MainWindow::onResetClicked() {
  if (current_.Failed()) {
    current_.Set(0);
    return;
  }
  const int32_t i = current_.Number() - 1;
  if (!store_.HasEntry(i)) return;
  if (!ShowPrimary(i)) {
    ui_.Message(kMsgConvertError);
    current_.SetFailed();
  }
  update();
}

void MainWindow::onSetForActualClicked() {
  RecordEdit(QStringLiteral("Set for actual"),
             [this] { SetForActual(store_, current_.OnView(store_), Pickers()); });
}

void MainWindow::onSetForAllClicked() {
  if (!ConfirmEach(ui_, SetForAllQuestions(store_))) return;
  RecordEdit(QStringLiteral("Set for all"), [this] { SetForAll(store_, Pickers()); });
}

void MainWindow::onSaveSupClicked() { SaveSup(); }

// The save dialog, as Save SUP has always asked where to write.
void MainWindow::onSaveAsClicked() {
  if (saveSupButton->isEnabled()) SaveSup();
}

bool MainWindow::SaveSup() {
  if (const std::string refusal = SaveSupRefusal(store_); !refusal.empty()) {
    ui_.Message(refusal);
    return false;
  }
  FormatChoosingSave save(ui_, OutputChoice());
  if (!save.Ask(fileNameEdit->text().toStdString(), StartFolder())) return false;
  const SaveResult r = SaveSupFile(store_, save.Packets(), save.Chosen());
  if (!r.message.empty()) ui_.Message(r.message);
  if (r.outcome != SaveOutcome::Saved || !FinishSave(save)) return false;
  undo_.setClean();
  return true;
}

void MainWindow::onLoadPaletteClicked() {
  std::string suggested = SuggestPaletteLoadPath(fileNameEdit->text().toStdString());
  if (suggested.empty()) suggested = StartFolder() + "/";
  const std::string path =
      ui_.ShowOpenDialog(suggested, kPaletteOpenFilterDescription, kPaletteOpenFilterPattern);
  if (path.empty()) return;
  LoadPalette(path);
}

void MainWindow::LoadPalette(const std::string& path) {
  RecordPaletteEdit(QStringLiteral("Load Palette"), [&] {
    if (const std::string message = LoadPaletteFromFile(path, paletteRead_, view_.palette);
        !message.empty()) {
      ui_.Message(message);
    }
  });
}

void MainWindow::onSavePaletteClicked() {
  const std::string suggested =
      SuggestPaletteSavePath(fileNameEdit->text().toStdString(), StartFolder());
  const std::string path = AskSaveName(ui_, SuggestPaletteSaveFolder(suggested), suggested,
                                       kPaletteSaveFilterDescription, kPaletteSaveFilterPattern);
  if (path.empty()) return;
  if (const PaletteSaved saved = SavePalette(view_.palette, path); !saved.message.empty())
    ui_.Message(saved.message);
}

void MainWindow::onPaletteEntryClicked(int index) {
  if (index < 0 || index > 15) return;
  const auto entry = static_cast<size_t>(index);
  const uint32_t picked = ui_.PickColor(view_.palette.Colors[entry]);
  if (view_.palette.Colors[entry] == picked) return;  // cancelled: nothing redrawn
  RecordPaletteEdit(QStringLiteral("Palette entry"),
                    [&] { SetSwatchColor(view_.palette, entry, picked); });
}

void MainWindow::onFrame576Selected() { FrameSizeChosen(FrameSize::SD576); }
void MainWindow::onFrame480Selected() { FrameSizeChosen(FrameSize::SD480); }
void MainWindow::onFrame720Selected() { FrameSizeChosen(FrameSize::HD720); }
void MainWindow::onFrame1080Selected() { FrameSizeChosen(FrameSize::HD1080); }

void MainWindow::FrameSizeChosen(FrameSize size) {
  SetFrameSize(userFrame_ = size);
  RedrawOnView();
}

void MainWindow::RedrawOnView() {
  const int32_t i = current_.OnView(store_);
  if (i >= 0 && MergedViewApplies()) {
    ShowAgain(current_.Saved());
  } else if (i >= 0) {
    const PickerValues p = Pickers();
    RedrawFromPickers(view_, store_, i, p.colors, p.opacities);
  } else if (!view_.canvas.Empty()) {
    DrawBackground(view_);  // nothing on view: the background alone, in the new size
  }
}

void MainWindow::SetFrameSize(FrameSize size) {
  view_.frame.size = size;
  if (QRadioButton* option = FrameOption(size)) option->setChecked(true);
  frameView->update();
  ShowStatus();
}

QRadioButton* MainWindow::FrameOption(FrameSize size) const {
  switch (size) {
    case FrameSize::SD576: return frame576Option;
    case FrameSize::SD480: return frame480Option;
    case FrameSize::HD720: return frame720Option;
    case FrameSize::HD1080: return frame1080Option;
  }
  return nullptr;
}

void MainWindow::onCheckerBackgroundSelected() {
  view_.frame.pictureBackground = false;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, current_.OnView(store_), p.colors, p.opacities);
}

void MainWindow::onPictureBackgroundSelected() {
  const std::string file = pictureFileEdit->text().toStdString();
  if (!FileExists(file)) {
    ui_.Message("Select a valid graphics file first");
    checkerOption->setChecked(true);
    onCheckerBackgroundSelected();
    return;
  }
  view_.frame.pictureBackground = true;
  view_.frame.graphFile = file;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, current_.OnView(store_), p.colors, p.opacities);
}

void MainWindow::onChooseBackgroundClicked() {
  std::string proposal = pictureFileEdit->text().toStdString();
  if (proposal.empty()) proposal = StartFolder() + "/";
  const std::string path = ui_.ShowOpenDialog(proposal, "Graphic Files (*.BMP;*.GIF;*.JPG;*.PNG)",
                                              "*.BMP;*.GIF;*.JPG;*.PNG");
  if (path.empty()) return;
  pictureFileEdit->setText(Q(path));
  view_.frame.graphFile = path;
  if (pictureFileOption->isChecked()) {
    const PickerValues p = Pickers();
    RedrawFromPickers(view_, store_, current_.OnView(store_), p.colors, p.opacities);
  }
}

void MainWindow::onLoadSecondaryClicked() { LoadSecond(nullptr); }

void MainWindow::LoadSecond(const std::string* given) {
  if (!TakesSecondary()) {
    ui_.Message("A secondary stream is merged with a DVD or Blu-ray PGS primary stream only");
    return;
  }
  // The exact merge chooses colour slots per packet, so it takes any primary; the PGS merge
  // keeps each language's own colours.
  const std::string refusal = !store_.IsDvd() || exactTimingCheck->isChecked()
                                  ? ExactSecondaryRefusal(store_)
                                  : SecondaryRefusal(store_);
  if (!refusal.empty()) {
    ui_.Message(refusal);
    return;
  }
  // What a load that reads nothing, or whose offset question is cancelled, must give back.
  std::optional<SecondaryStream> keptSecondary = sec_;
  const std::optional<std::array<uint32_t, 16>> keptPalette = secondaryPalette_;
  const Palette keptSwatches = view_.palette;
  const std::optional<Palette> keptBeforeText = swatchesBeforeText_;
  const CurrentSubtitle::State kept = current_.Saved();
  const bool keptPrev = prevButton->isEnabled(), keptNext = nextButton->isEnabled();
  auto giveBack = [&] {
    sec_ = std::move(keptSecondary);
    secondaryPalette_ = keptPalette;
    view_.palette = keptSwatches;
    swatchesBeforeText_ = keptBeforeText;
    RefreshSwatches();
    ShowAgain(kept);
    prevButton->setEnabled(keptPrev);
    nextButton->setEnabled(keptNext);
  };
  current_.Set(1);
  onPrevClicked();  // number 1, merged with a former secondary stream if one is loaded
  sec_.reset();
  TakeTextColoursOut();  // a new text takes the entries the primary leaves, not the old text's
  const std::string path =
      given ? *given : AskForSecondary(ui_, fileNameEdit->text().toStdString(), StartFolder());
  if (path.empty()) {
    giveBack();  // Cancel in the dialog keeps the secondary stream that was loaded
    return;
  }
  const bool text = TextFormatOfPath(path).has_value();
  const std::optional<std::optional<int>> track =
      text ? std::optional<std::optional<int>>(std::in_place, std::nullopt) : ChooseTrack(path);
  if (!track) {
    giveBack();  // nothing chosen or readable: as after a load that reads nothing
    return;
  }

  sec_.emplace();
  sec_->fileName = path;
  const int64_t lastPrimaryStart =
      store_.HasEntry(store_.Count() - 1) ? store_[store_.Count() - 1].start : 0;
  LoadHooks hooks;
  hooks.firstPacketRead = [this](bool shown) { FirstPacketRead(shown); };
  hooks.otherKinds = !store_.IsDvd();  // the PGS merge takes a secondary of any kind
  std::optional<std::array<uint32_t, 16>> brought;
  std::optional<Palette> withText;
  const LoadResult result =
      text ? LoadTextSecondaryFor(store_, view_, fileNameEdit->text().toStdString(), path,
                                  lastPrimaryStart, sec_->store, withText)
           : LoadSecondaryInput(path, *track, sec_->store, lastPrimaryStart, ui_, hooks,
                                [&](const InputInfo& in) {
                                  if (in.hasPalette) brought = in.palette;
                                });
  for (const std::string& m : result.messages) ui_.Message(m);
  if (!result.Loaded()) {
    // The messages have said why; no offset question, and the window goes back to the streams
    // and the subtitle it showed before.
    giveBack();
    return;
  }
  ui_.Message(result.report);

  const std::string offset = ui_.InputBox("Y-Offset for secondary stream", "Set Offset", "-400");
  if (offset.empty()) {
    giveBack();  // Cancel: the secondary stream is not taken
    return;
  }
  sec_->yOffset = OffsetFromAnswer(offset);
  secondaryPalette_ = brought;
  if (withText) PutTextColours(*withText);
  // Until the next Load SUP the primary stream is neither edited, saved nor re-coloured.
  resetButton->setEnabled(false);
  setForActualButton->setEnabled(false);
  setForAllButton->setEnabled(false);
  SetPrimaryEditingEnabled(false);

  // As after Load SUP: pictures past 720 x 576, the secondary ones where the offset puts
  // them, get the smallest frame that holds them. A PGS primary keeps its own frame, which
  // the merge writes.
  AreaExtent extent = StreamExtent(store_);
  extent.Add(StreamExtent(sec_->store, sec_->yOffset));
  if (store_.IsDvd() && !Holds(FrameSize::SD576, extent)) SetFrameSize(ChooseFrame(extent));

  // A load that yielded no subtitle (an empty or unreadable file, whose old entries may
  // still be stored) has no first subtitle to merge: subtitle 1 stays shown alone.
  if (SecondaryLoaded() && sec_->store.HasEntry(0)) {
    if (ShowMerged(0, 0)) {
      if (store_.Count() == 1) nextButton->setEnabled(false);
      prevButton->setEnabled(true);
    } else {
      ui_.Message(kMsgConvertError);
    }
  }
  update();
  current_.Set(0);
}

void MainWindow::PutTextColours(const Palette& merged) {
  swatchesBeforeText_ = view_.palette;
  view_.palette = merged;
  RefreshSwatches();
}

void MainWindow::TakeTextColoursOut() {
  if (!swatchesBeforeText_) return;
  view_.palette = *std::exchange(swatchesBeforeText_, std::nullopt);
  RefreshSwatches();
}

void MainWindow::onCloseSecondaryClicked() {
  if (!sec_) return;
  const CurrentSubtitle::State kept = current_.Saved();
  sec_.reset();
  secondaryPalette_.reset();
  TakeTextColoursOut();
  // As after Load SUP: the primary stream is edited, saved and re-coloured again.
  SetPrimaryEditingEnabled(true);
  SetEditingEnabled(store_.Count() >= 1);
  ShowAgain(kept);
}

// Why a merged stream cannot be saved; "" when it can. A secondary that was loaded but holds
// no subtitle is named as empty, not as missing.
std::string MainWindow::MergedRefusal() const {
  if (sec_ && store_.Count() >= 1 && sec_->store.Count() < 1)
    return EmptySecondaryMessage(sec_->fileName);
  return MergedSaveRefusal(store_, SecondaryOrEmpty());
}

void MainWindow::onSaveMergedClicked() {
  if (!store_.IsDvd()) {
    SavePgsMergedStream();
    return;
  }
  if (exactTimingCheck->isChecked()) {
    SaveExactMergedStream();
    return;
  }
  if (const std::string refusal = MergedRefusal(); !refusal.empty()) {
    ui_.Message(refusal);
    return;
  }
  FormatChoosingSave save(ui_, OutputChoice());
  const std::string streamName = fileNameEdit->text().toStdString();
  if (!save.Ask(streamName, StartFolder())) return;
  const std::string caption = windowTitle().toStdString();
  MergedWriteHooks hooks;
  hooks.compose = MakeMergedComposer(view_, store_, *sec_);
  hooks.merged = MakeMergedExporter(view_, store_, *sec_, streamName);
  // A long run shows a progress dialog whose Cancel is the only input the window takes.
  std::unique_ptr<QProgressDialog> progress;
  hooks.progress = [&](int32_t i) {
    setWindowTitle(Q(MergedProgressCaption(caption, i)));
    if (!progress)
      progress = OpenProgress(QStringLiteral("Writing the merged stream"), store_.Count());
    progress->setWindowTitle(windowTitle());
    progress->setValue(i);
  };
  hooks.cancelled = [&] { return progress && progress->wasCanceled(); };
  const MergedWriteResult r =
      WriteMergedStream(store_, sec_->store, save.Packets(), save.Chosen(), ui_, hooks);
  progress.reset();
  setWindowTitle(Q(caption));
  // The run leaves the view alone: it still shows the subtitle of the number box.
  if (!r.message.empty()) ui_.Message(r.message);
  if (r.outcome == MergedWriteOutcome::Written) FinishSave(save);
}

void MainWindow::SaveExactMergedStream() {
  if (const std::string refusal = MergedRefusal(); !refusal.empty()) {
    ui_.Message(refusal);
    return;
  }
  FormatChoosingSave save(ui_, OutputChoice());
  if (!save.Ask(fileNameEdit->text().toStdString(), StartFolder())) return;
  const std::string caption = windowTitle().toStdString();
  const ExactMergeOptions options = ExactOptions();
  ExactMergeHooks hooks;
  std::unique_ptr<QProgressDialog> progress;
  hooks.progress = [&](int32_t done, int32_t total) {
    setWindowTitle(Q(MergedProgressCaption(caption, done - 1)));
    if (!progress) progress = OpenProgress(QStringLiteral("Writing the merged stream"), total);
    progress->setValue(done);
  };
  hooks.cancelled = [&] { return progress && progress->wasCanceled(); };
  ExactMergeResult r;
  {
    BusyPointer busy(ui_);
    r = WriteExactMerged(save.Packets(), save.Chosen(), store_, sec_->store, options, hooks);
  }
  progress.reset();
  setWindowTitle(Q(caption));
  if (r.outcome != ExactMergeOutcome::Written && !r.message.empty()) ui_.Message(r.message);
  if (r.outcome != ExactMergeOutcome::Written || !FinishSave(save)) return;
  // The text's colours are in entries the primary's own palette does not hold: a .sup, which
  // has no room for them, gets the merged palette beside it, as tivrano-cli merge writes it.
  if (swatchesBeforeText_ && save.WritesPacketStream()) {
    if (const OutputResult p = WritePaletteBeside(save.Chosen(), options.palette); !p.ok)
      ui_.Message(p.error);
  }
}

void MainWindow::SavePgsMergedStream() {
  if (const std::string refusal = MergedRefusal(); !refusal.empty()) {
    ui_.Message(refusal);
    return;
  }
  FormatChoosingSave save(ui_, OutputChoice());
  if (!save.Ask(fileNameEdit->text().toStdString(), StartFolder())) return;
  PgsMergeResult r;
  {
    BusyPointer busy(ui_);
    r = WritePgsMerged(save.Packets(), save.Chosen(), store_, sec_->store, PgsOptions());
  }
  if (!r.ok) {
    ui_.Message(r.message);
    return;
  }
  FinishSave(save);
}

std::unique_ptr<QProgressDialog> MainWindow::OpenProgress(const QString& label, int total) {
  auto progress =
      std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, total, this);
  progress->setWindowTitle(windowTitle());
  // Shown at once: its modality is what keeps other clicks away while setValue lets the
  // Cancel button through.
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(0);
  progress->show();
  return progress;
}

}  // namespace tivrano
