#pragma once
// Corrections of the confusions Tesseract makes in subtitles, by rules that only touch what
// cannot be a word as it stands: "l" for "I" and "I" for "l" in words of the other case, "0"
// among letters and "O" among digits, a bar read for "I" (French: for "l'"), the ellipsis and
// quotes written as the language writes them, apostrophes straightened, and a dash of any
// length at a line's start made the dialogue dash. No Qt.

#include <string>

namespace tivrano::ocr {

// One line of recognised text corrected for language (Tesseract's name: "eng", "deu", "fra";
// other languages get the rules that hold for all).
std::string CorrectLine(const std::string& line, const std::string& language);

}  // namespace tivrano::ocr
