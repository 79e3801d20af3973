#pragma once
// The language a stream's text is read in: Tesseract names its data by ISO 639-2/T codes
// ("deu", "fra"), a VobSub index by two letters ("de"), Matroska by ISO 639-2/B ("ger",
// "fre"). No Tesseract, no Qt.

#include <string>

namespace tivrano::ocr {

// Tesseract's name of the language a stream names: two-letter and bibliographic codes mapped,
// other three-letter codes (and Tesseract's own names, "chi_sim") kept; lower case. Empty for
// an empty, "und" or unknown two-letter code.
std::string TesseractLanguage(const std::string& code);

// The Debian package that holds a language's data ("tesseract-ocr-deu", "tesseract-ocr-chi-sim").
std::string LanguagePackage(const std::string& tesseractLanguage);

}  // namespace tivrano::ocr
