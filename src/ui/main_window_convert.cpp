// Convert…: the dialog of choices and preview, then the conversion written as convert --to
// writes it.
#include <QProgressDialog>

#include <memory>

#include "container/formats.h"
#include "container/subtitle_files.h"
#include "edit/sup_writer.h"
#include "ui/controls.h"
#include "ui/convert_dialog.h"
#include "ui/main_window.h"

namespace tivrano {

void MainWindow::onConvertClicked() {
  if (const std::string refusal = SaveSupRefusal(store_); !refusal.empty()) {
    ui_.Message(refusal);
    return;
  }
  // The last one stays until the next, hidden: its accepted signal runs the whole write, which
  // lets events through, so it must not be deleted on the way.
  delete convertDialog_;
  convertDialog_ = new ConvertDialog(store_, view_.palette, current_.OnView(store_),
                                     {view_.frame.Width(), view_.frame.Height()}, this);
  ConvertDialog* dialog = convertDialog_;
  // Window-modal: the stream it previews stays as it is until the dialog is done.
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { WriteConversion(dialog->Choice()); });
  dialog->show();
}

void MainWindow::WriteConversion(const ConversionChoice& choice) {
  const bool pgs = choice.kind == ConversionKind::Pgs;
  const OutputProposal p = ProposeOutputName(fileNameEdit->text().toStdString(), StartFolder());
  const DialogFilters filters = ConversionSaveFilters(pgs);
  const std::string path =
      ui_.ShowSaveDialog(p.folder, p.proposal, filters.descriptions, filters.patterns);
  if (path.empty()) return;
  // As the merged saves: a progress dialog whose Cancel is the only input the window takes.
  std::unique_ptr<QProgressDialog> progress;
  ConversionHooks hooks;
  hooks.progress = [&](int32_t done, int32_t total) {
    if (!progress) progress = OpenProgress(QStringLiteral("Converting the stream"), total);
    progress->setValue(done);
  };
  hooks.cancelled = [&] { return progress && progress->wasCanceled(); };
  ConvertedStream converted;
  OutputResult written;
  {
    BusyPointer busy(ui_);
    converted = ConvertStream(store_, view_.palette, choice, hooks);
    progress.reset();
    if (converted.ok) {
      OutputOptions options = OutputChoice();
      options.palette = converted.palette.Colors;
      const FrameDimensions frame = pgs ? choice.pgs.frame : choice.dvd.frame;
      options.width = frame.width;
      options.height = frame.height;
      options.pgs = pgs;
      written = WriteConvertedOutput(converted.store, path, options);
    }
  }
  if (!converted.ok) {
    if (!converted.cancelled) ui_.Message(converted.error);
    return;
  }
  std::string text;
  for (const std::string& w : written.warnings) text += (text.empty() ? "" : "\r\n") + w;
  if (!written.ok) text += (text.empty() ? "" : "\r\n") + written.error;
  if (!text.empty()) ui_.Message(text);
}

}  // namespace tivrano
