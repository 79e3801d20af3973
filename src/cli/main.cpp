// tivrano-cli links the commands that draw nothing, so that report, list and the others start
// without Qt Gui and its libraries. The drawing ones run in the module tivrano-cli-draw,
// loaded only when one of them is asked for.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli.h"
#include "cli/draw_module.h"

namespace tivrano::cli {
namespace {

// Beside the executable (the build tree), else where install() puts it relative to the
// executable's folder. Never from the environment or the current folder: a module named by
// outside input would run anybody's code.
std::string DrawModulePath(std::string* error) {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
    *error = std::string("/proc/self/exe: ") + std::strerror(n <= 0 ? errno : ENAMETOOLONG);
    return {};
  }
  exe.resize(static_cast<size_t>(n));
  const std::filesystem::path folder = std::filesystem::path(exe).parent_path();
  const std::filesystem::path beside = folder / TIVRANO_DRAW_MODULE;
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  return (folder / TIVRANO_DRAW_MODULE_DIR / TIVRANO_DRAW_MODULE).lexically_normal();
}

int RunInModule(const char* command, const QStringList& args) {
  std::string error;
  const std::string path = DrawModulePath(&error);
  if (path.empty()) {
    std::fprintf(stderr, "tivrano-cli: cannot find the drawing module: %s\n", error.c_str());
    return kExitBadInput;
  }
  // Lazy binding, as the executable binds its own imports: the module resolves at its link
  // (-z defs), and a command calls few of the functions it imports. Never closed: the process
  // ends after the command.
  void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  const auto entry =
      module ? reinterpret_cast<DrawEntry>(::dlsym(module, kDrawEntryName)) : nullptr;
  if (!entry) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "tivrano-cli: cannot load the drawing module %s: %s\n", path.c_str(),
                 why ? why : "no entry");
    return kExitBadInput;
  }
  return entry(command, &args);
}

int Merge(const QStringList& args) {
  return PairedMergeArgs(args) ? RunInModule("merge", args) : RunExactMerge(args);
}
int Render(const QStringList& args) { return RunInModule("render", args); }
int ExportPictures(const QStringList& args) { return RunInModule("export", args); }

}  // namespace
}  // namespace tivrano::cli

int main(int argc, char** argv) {
  using namespace tivrano::cli;
  return RunCommands(argc, argv, CommandTable({Merge, Render, ExportPictures}));
}
