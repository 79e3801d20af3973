#pragma once
// The shared folder of real streams (TIVRANO_SHARED_SAMPLES, next to the checkout). A plain
// clone may not have it: its tests then skip and say so. With the environment variable CI set
// they fail instead, so that a CI run can never pass without them.
//
//   TIVRANO_NEED_SHARED_GTEST(path);  // in a GoogleTest test
//   TIVRANO_NEED_SHARED_QTEST(path);  // in a QtTest test function

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tivrano::testing {

enum class SharedSamples { Present, Skip, Fail };

// Whether path (a file or folder of the shared samples) is there and, when it is not, what
// the test should do; why says so in words.
inline SharedSamples CheckSharedSample(const std::string& path, std::string& why) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return SharedSamples::Present;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && *ci != '\0') {
    why = "CI is set but the shared sample " + path + " is missing: these tests must run in CI";
    return SharedSamples::Fail;
  }
  why = "shared sample " + path + " not found (a plain clone): skipped";
  return SharedSamples::Skip;
}

}  // namespace tivrano::testing

#define TIVRANO_NEED_SHARED_GTEST(path)                                           \
  do {                                                                            \
    std::string tivrano_why_;                                                     \
    switch (::tivrano::testing::CheckSharedSample((path), tivrano_why_)) {        \
      case ::tivrano::testing::SharedSamples::Present: break;                     \
      case ::tivrano::testing::SharedSamples::Skip: GTEST_SKIP() << tivrano_why_; \
      case ::tivrano::testing::SharedSamples::Fail: FAIL() << tivrano_why_;       \
    }                                                                             \
  } while (false)

#define TIVRANO_NEED_SHARED_QTEST(path)                                          \
  do {                                                                           \
    std::string tivrano_why_;                                                    \
    switch (::tivrano::testing::CheckSharedSample((path), tivrano_why_)) {       \
      case ::tivrano::testing::SharedSamples::Present: break;                    \
      case ::tivrano::testing::SharedSamples::Skip: QSKIP(tivrano_why_.c_str()); \
      case ::tivrano::testing::SharedSamples::Fail: QFAIL(tivrano_why_.c_str()); \
    }                                                                            \
  } while (false)
