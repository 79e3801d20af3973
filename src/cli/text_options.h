#pragma once
// The options of a text input (SRT, WebVTT, ASS) that convert and merge share: its encoding
// and the default style of SRT and WebVTT text, and the file read with its warnings told.

#include <QCommandLineParser>
#include <QString>

#include <optional>
#include <string>

#include "text/text_render.h"
#include "text/text_subtitles.h"

namespace tivrano::cli {

struct TextInputOptions {
  QCommandLineOption encoding{
      "encoding", "Text IN: its encoding when not UTF-8 (cp1252, latin1, ...).", "NAME"};
  QCommandLineOption font{"font", "Text IN: the font family (DejaVu Sans).", "FAMILY"};
  QCommandLineOption size{"size", "Text IN: the font size, % of the frame height (5).", "PERCENT"};
  QCommandLineOption outline{"outline", "Text IN: the outline, % of the height (0.3).", "PERCENT"};
  QCommandLineOption margin{"margin", "Text IN: the bottom margin, % of the height (5).",
                            "PERCENT"};

  // The options with their help naming input (IN, SECONDARY) in place of IN.
  explicit TextInputOptions(const QString& input = "IN");
  QList<QCommandLineOption> All() const { return {encoding, font, size, outline, margin}; }

  // The style and encoding given; the usage error's message when one is wrong, or given for
  // an input that is not text ("--font needs a text IN (.srt, .vtt, .ass)").
  std::optional<QString> Read(const QCommandLineParser& parser, bool textInput, TextStyle& style,
                              std::string& encodingName) const;

 private:
  QString input_;
};
inline constexpr const char* kTextInputUsage =
    "[--encoding NAME] [--font FAMILY] [--size %] [--outline %] [--margin %]";

// The text file at path, its warnings and its error on standard error; false when it could
// not be read.
bool ReadTextInput(const QString& path, const std::string& encoding, TextReadResult& read);

}  // namespace tivrano::cli
