#pragma once
// Runs at every edge of the code lengths, written out by hand: the encoder's tests code each
// run into these bytes, the decoder's tests read them back into the run.

#include <cstdint>
#include <vector>

namespace tivrano::testing {

struct RunCode {
  const char* name;
  int run;  // 0: the rest of the line
  int value;
  std::vector<uint8_t> bytes;  // the code, its last byte filled up with zeros
};

inline const std::vector<RunCode>& RunCodes() {
  static const std::vector<RunCode> codes = {
      {"OneNibbleShortest", 1, 1, {0x50}},   // 01 01
      {"OneNibbleLongest", 3, 2, {0xE0}},    // 11 10
      {"TwoNibblesShortest", 4, 3, {0x13}},  // 0001 00 11
      {"TwoNibblesLongest", 15, 1, {0x3D}},  // 0011 11 01
      {"ThreeNibblesShortest", 16, 2, {0x04, 0x20}},
      {"ThreeNibblesLongest", 63, 3, {0x0F, 0xF0}},
      {"FourNibblesShortest", 64, 1, {0x01, 0x01}},
      {"FourNibblesLongest", 255, 2, {0x03, 0xFE}},
      {"EndOfLine", 0, 3, {0x00, 0x03}},
  };
  return codes;
}

}  // namespace tivrano::testing
