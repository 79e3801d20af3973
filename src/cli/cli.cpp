#include "cli/cli.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include "palette/palette.h"
#include "palette/palette_reader.h"
#include "render/view.h"

namespace tivrano::cli {

MsgAnswer CliInteraction::Message(const std::string& text, MsgButtons buttons, MsgIcon) {
  ++messagesShown;
  PrintLines(stderr, text + "\r\n");
  return buttons == MsgButtons::OkCancel ? confirmAnswer : MsgAnswer::Ok;
}

void PrintLines(std::FILE* out, const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i];
  }
  std::fwrite(s.data(), 1, s.size(), out);
  std::fflush(out);
}

int UsageError(const QString& usage, const QString& message) {
  std::fprintf(stderr, "tivrano-cli: %s\n%s", message.toLocal8Bit().constData(),
               usage.toLocal8Bit().constData());
  return kExitUsage;
}

std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QString& command,
                                    const QStringList& args, const QString& usage,
                                    const QStringList& positionalNames) {
  const QCommandLineOption helpOpt({"h", "help"}, "Show this help.");
  parser.addOption(helpOpt);
  if (!parser.parse(QStringList{command} + args)) return UsageError(usage, parser.errorText());
  if (parser.isSet(helpOpt)) {
    std::printf("%s\n%s", usage.toLocal8Bit().constData(),
                parser.helpText().section('\n', 1).toLocal8Bit().constData());
    return kExitOk;
  }
  const qsizetype given = parser.positionalArguments().size();
  if (given < positionalNames.size()) {
    return UsageError(usage, "missing " + positionalNames.mid(given).join(" and "));
  }
  if (given > positionalNames.size()) return UsageError(usage, "too many arguments");
  return std::nullopt;
}

bool ApplyPaletteFile(const QString& file, ViewContext& ctx, Interaction& ui) {
  const std::string text = ReadPaletteFile(LocalPath(file), ui);
  if (text.empty()) return false;
  ctx.palette = ApplyPalette(text);
  return true;
}

LoadHooks ShowFirstThroughView(ViewContext& ctx, const std::string& streamName, bool* shown) {
  *shown = false;
  LoadHooks hooks;
  hooks.showFirst = [&ctx, streamName, shown](const SpuPacketView& p) {
    *shown = ShowSubtitle(ctx, p.body, p.controlOffset, p.start, streamName);
    return *shown;
  };
  return hooks;
}

std::string LocalPath(const QString& path) { return path.toLocal8Bit().toStdString(); }

QCommandLineOption FrameOption() {
  return QCommandLineOption(
      "frame",
      "Frame lines: 576, 480 (720 wide), 720 (1280 wide), 1080 (1920 wide) or auto: 576 when "
      "every picture fits it, else the smallest HD frame that holds them.",
      "LINES", "auto");
}

bool ValidFrameValue(const QString& value) {
  return value == "auto" || FrameSizeFromLines(value.toStdString()).has_value();
}

FrameSize FrameFor(const QString& value, const AreaExtent& extent) {
  return FrameSizeFromLines(value.toStdString()).value_or(ChooseFrame(extent));
}

void WarnOffFrame(const OffFrame& off, FrameSize size) {
  const std::string text = OffFrameWarning(off, size);
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: tivrano-cli COMMAND [ARGS...]\n"
               "Inspect, re-colour, merge and export DVD subtitle streams (SUP files).\n\n"
               "Commands:\n");
  for (const auto& c : Commands()) std::fprintf(out, "  %s\n      %s\n", c.synopsis, c.summary);
  std::fprintf(out,
               "\nOptions:\n  --help     show this text (COMMAND --help: that command's)\n"
               "  --version  show the version\n\n"
               "Exit status: 0 success, 1 bad input, 2 usage error.\n");
}

}  // namespace

int Run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tivrano-cli");
  QCoreApplication::setApplicationVersion(TIVRANO_VERSION);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (args.isEmpty()) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const QString first = args.takeFirst();
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("tivrano-cli %s\n", TIVRANO_VERSION);
    return kExitOk;
  }
  for (const auto& c : Commands()) {
    if (first == QLatin1String(c.name)) return c.run(args);
  }
  std::fprintf(stderr, "tivrano-cli: unknown command '%s'\n\n", first.toLocal8Bit().constData());
  PrintHelp(stderr);
  return kExitUsage;
}

}  // namespace tivrano::cli
