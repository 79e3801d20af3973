/*
 * Pins how a subtitle stream's language code becomes a Tesseract name, and that name a Debian
 * package.
 */
#include "ocr/languages.h"

#include <gtest/gtest.h>

namespace tivrano::ocr {
namespace {

// Codes without a mapping, such as "und" or "xx", must give an empty string; case is ignored.
TEST(TesseractLanguage, StreamCodesMappedToTesseractNames) {
  const struct {
    const char* code;
    const char* tesseract;
  } cases[] = {
      {"en", "eng"}, {"de", "deu"},  {"ger", "deu"}, {"fr", "fra"},      {"fre", "fra"},
      {"FR", "fra"}, {"eng", "eng"}, {"deu", "deu"}, {"chi", "chi_sim"}, {"chi_tra", "chi_tra"},
      {"und", ""},   {"", ""},       {"xx", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TesseractLanguage(c.code), c.tesseract) << c.code;
}

TEST(LanguagePackage, DebianNames) {
  EXPECT_EQ(LanguagePackage("deu"), "tesseract-ocr-deu");
  // Debian package names allow no underscore, so it becomes a hyphen.
  EXPECT_EQ(LanguagePackage("chi_sim"), "tesseract-ocr-chi-sim");
}

}  // namespace
}  // namespace tivrano::ocr
