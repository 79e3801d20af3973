#pragma once
// tivrano-cli as a child process, run as a user runs it, in a world the test arranges: the
// user it runs as, its umask, its environment (a stub tool first on PATH, a TMPDIR of its
// own), and stub tools that stand in for mkvtoolnix.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tivrano::faults {

constexpr uid_t kNobody = 65534;
// The exit status of a child that could not drop to nobody.
constexpr int kCannotDrop = 126;

struct CliWorld {
  bool asNobody = false;
  mode_t umask = 022;
  std::vector<std::pair<QString, QString>> env;  // set over the test's own environment
  QString stubFolder;                            // put first on PATH when not empty
};

// Starts tivrano-cli with args in world (QProcess::waitForStarted says when it runs).
inline void StartCli(QProcess& p, const QStringList& args, const CliWorld& world) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : world.env) env.insert(name, value);
  if (!world.stubFolder.isEmpty())
    env.insert("PATH", world.stubFolder + ":" + env.value("PATH", "/usr/bin:/bin"));
  p.setProcessEnvironment(env);
  const bool nobody = world.asNobody;
  const mode_t mask = world.umask;
  p.setChildProcessModifier([nobody, mask] {
    ::umask(mask);
    if (nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(kCannotDrop);
    }
  });
  p.start(TIVRANO_CLI, args);
}

struct CliResult {
  int exitCode = -1;
  bool crashed = false;
  std::string out, err;
};

inline CliResult Finished(QProcess& p) {
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
  }
  CliResult r;
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

inline CliResult RunCli(const QStringList& args, const CliWorld& world = {}) {
  QProcess p;
  StartCli(p, args, world);
  return Finished(p);
}

// An executable shell script named tool in folder.
inline void WriteStub(const std::string& folder, const std::string& tool, const std::string& body) {
  const std::string path = folder + "/" + tool;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

inline bool Installed(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// The names in folder (recursively, relative), so that a test sees what was left behind.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tivrano::faults
