// Export text…: every subtitle read by OCR on worker threads and written as SRT, WebVTT or ASS
// through the code tivrano-cli ocr writes with, which also words the closing report.
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <thread>

#include "ocr/languages.h"
#include "ocr/text_export.h"
#include "ocr/text_subtitles.h"
#include "ui/main_window.h"
#include "ui/recognized_text_box.h"
#include "ui/text_reading.h"

namespace tivrano {

namespace {

// The save dialog's filters and the format each one writes, in the same order.
constexpr const char* kTextFilters = "SubRip (*.srt)|WebVTT (*.vtt)|ASS (*.ass)";
constexpr const char* kTextPatterns = "*.srt|*.vtt|*.ass";
constexpr TextFormat kFilterFormats[] = {TextFormat::Srt, TextFormat::WebVtt, TextFormat::Ass};

constexpr const char* kLanguagePrompt =
    "Language of the text: eng, deu, fra, ... or two letters such as de";

// The filter the name was chosen under, unless the name itself ends in another text format's
// extension; none when neither says.
std::optional<TextFormat> ChosenTextFormat(const std::string& path, int filter) {
  if (const std::optional<TextFormat> named = ocr::WrittenTextFormatOf(path)) return named;
  if (filter >= 0 && filter < static_cast<int>(std::size(kFilterFormats)))
    return kFilterFormats[filter];
  return std::nullopt;
}

// The stream's name with ".srt" in place of its extension.
std::string TextProposal(const std::string& stream) {
  const size_t slash = stream.rfind('/');
  const size_t dot = stream.rfind('.');
  const bool extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? stream.substr(0, dot) : stream) + ".srt";
}

}  // namespace

void MainWindow::onExportTextClicked() {
  if (store_.Count() < 1) {
    ui_.Message("There is no subtitle to export");
    return;
  }
  int filter = -1;
  const std::string path =
      AskSaveName(ui_, StartFolder(), TextProposal(fileNameEdit->text().toStdString()),
                  kTextFilters, kTextPatterns, &filter);
  if (path.empty()) return;
  const std::optional<TextFormat> format = ChosenTextFormat(path, filter);
  if (!format) {
    ui_.Message("Error: " + path +
                " is no text subtitle file: its name ends in .srt, .vtt or .ass");
    return;
  }
  const std::optional<std::string> language = AskTextLanguage();
  if (!language) return;
  ocr::StreamOcrOptions options;
  options.language = *language;
  options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const ocr::StreamOcrResult result = ReadStreamText(this, store_, view_.palette, options);
  if (!result.error.empty()) {
    ui_.Message("Error: " + result.error);
    return;
  }
  // Cancelled: nothing is written, and there is nothing to say.
  if (result.cancelled) return;
  const std::string error = ocr::WriteRecognizedText(path, *format, result, store_.frame,
                                                     {view_.frame.Width(), view_.frame.Height()});
  if (!error.empty()) {
    ui_.Message("Error: " + error);
    return;
  }
  recognizedText->Take(result.subtitles, current_.OnView(store_));
  LayOut();
  ui_.Message(ocr::ClosingLine(result, path, ocr::kLowConfidence));
}

std::optional<std::string> MainWindow::AskTextLanguage() {
  const std::string answer =
      ui_.InputBox(kLanguagePrompt, "Export text", ocr::StreamLanguage(inputLang_));
  if (answer.empty()) return std::nullopt;
  const std::string language = ocr::TesseractLanguage(answer);
  if (language.empty()) {
    ui_.Message("Error: \"" + answer + "\" names no language; give one such as eng, deu or fr");
    return std::nullopt;
  }
  return language;
}

}  // namespace tivrano
