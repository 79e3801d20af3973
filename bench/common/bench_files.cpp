/*
 * Puts generated subtitle streams into temporary files and runs them through the file loaders, so
 * that a merge starts from stores filled by a real load. The merge inputs outlive their files, and
 * each paired merge reads them through a view context and composer of its own. A stream file
 * instead stays on disk until its object is destroyed, for callers that load by path.
 */
#include "common/bench_files.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <stdlib.h>
#include <unistd.h>

#include "common/bench_streams.h"
#include "platform/file_helpers.h"
#include "platform/scripted_interaction.h"
#include "render/merged_view.h"
#include "render/view.h"
#include "stream/loader.h"

namespace tivrano::bench {

std::string TempPath(const char* name) {
  // The process id keeps two benchmark runs at once off each other's files.
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name))
      .string();
}

MergeInputs::MergeInputs(int primaryCount, int secondaryCount, int16_t offset) {
  ScriptedInteraction ui;
  LoadHooks hooks;
  // Accepts the first subtitle without drawing it, so the load needs no view.
  hooks.showFirst = [](const SpuPacketView&) { return true; };
  const std::string p = TempPath("tivrano-bench-merge-primary.sup");
  const std::string s = TempPath("tivrano-bench-merge-secondary.sup");
  const auto a = MakeStream(primaryCount, 7), b = MakeStream(secondaryCount, 8);
  WriteFileAtomically(p, a.data(), a.size());
  WriteFileAtomically(s, b.data(), b.size());
  LoadPrimaryStream(p, primary, ui, hooks);
  // The primary must be loaded first and hold at least one subtitle: back() on an empty list is
  // undefined.
  LoadSecondaryStream(s, secondary.store, primary.subtitles.back().start, ui, {});
  secondary.yOffset = offset;
  std::remove(p.c_str());
  std::remove(s.c_str());
}

MergedWriteResult PairedMerge(const MergeInputs& in, const std::string& out, int threads) {
  ScriptedInteraction ui;
  ViewContext ctx;
  MergedWriteHooks hooks;
  hooks.compose = MakeMergedComposer(ctx, in.primary, in.secondary);
  hooks.threads = threads;
  return WriteMergedStream(in.primary, in.secondary.store, out, ui, hooks);
}

StreamFile::StreamFile(const std::vector<uint8_t>& stream) {
  std::string name = TempPath("tivrano-bench-XXXXXX");
  // mkdtemp replaces the X's in name's own buffer, so name is the real folder afterwards.
  if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder for " + name);
  folder = name;
  path = folder + "/bench.sup";
  WriteFileAtomically(path, stream.data(), stream.size());
}

StreamFile::~StreamFile() {
  // With an error code remove_all reports a failed removal instead of throwing, which in a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace tivrano::bench
