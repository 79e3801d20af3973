#pragma once
// Runs tivrano-cli in-process through its command table, capturing what it prints.
// For tests that link tivrano_cli and GoogleTest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"

namespace tivrano::testing {

struct CliRun {
  int code;
  std::string out, err;
};

inline CliRun RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), "tivrano-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int code = cli::Run(static_cast<int>(args.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();
  return {code, out, ::testing::internal::GetCapturedStderr()};
}

}  // namespace tivrano::testing
