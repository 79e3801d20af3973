/*
 * Maps a stream's language code to Tesseract's name through a constant table, and builds a Debian
 * package name from a Tesseract name. The second step does no mapping, so a raw "de" would give
 * "tesseract-ocr-de".
 */
#include "ocr/languages.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tivrano::ocr {

namespace {

// Two-letter and bibliographic codes whose Tesseract name differs.
constexpr std::pair<const char*, const char*> kCodes[] = {
    {"ar", "ara"},     {"bg", "bul"},      {"ca", "cat"},  {"cs", "ces"},  {"cze", "ces"},
    {"da", "dan"},     {"de", "deu"},      {"ger", "deu"}, {"el", "ell"},  {"gre", "ell"},
    {"en", "eng"},     {"es", "spa"},      {"et", "est"},  {"eu", "eus"},  {"baq", "eus"},
    {"fa", "fas"},     {"per", "fas"},     {"fi", "fin"},  {"fr", "fra"},  {"fre", "fra"},
    {"he", "heb"},     {"hi", "hin"},      {"hr", "hrv"},  {"hu", "hun"},  {"id", "ind"},
    {"is", "isl"},     {"ice", "isl"},     {"it", "ita"},  {"ja", "jpn"},  {"ko", "kor"},
    {"lt", "lit"},     {"lv", "lav"},      {"nl", "nld"},  {"dut", "nld"}, {"no", "nor"},
    {"nb", "nor"},     {"pl", "pol"},      {"pt", "por"},  {"ro", "ron"},  {"rum", "ron"},
    {"ru", "rus"},     {"sk", "slk"},      {"slo", "slk"}, {"sl", "slv"},  {"sr", "srp"},
    {"sv", "swe"},     {"th", "tha"},      {"tr", "tur"},  {"uk", "ukr"},  {"vi", "vie"},
    {"zh", "chi_sim"}, {"chi", "chi_sim"},
};

}  // namespace

std::string TesseractLanguage(const std::string& code) {
  std::string lower = code;
  // The table is lower case, so "GER" matches only once lowered; the unsigned char parameter keeps
  // bytes above 127 from reaching tolower as negative values, which is undefined.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Must run before the length test below, which would drop "de".
  for (const auto& [from, to] : kCodes)
    if (lower == from) return to;
  // An unlisted "xx" gives an empty string, while "deu" or an unknown longer code passes through
  // unchecked.
  if (lower.size() < 3 || lower == "und") return {};
  return lower;
}

std::string LanguagePackage(const std::string& tesseractLanguage) {
  std::string name = "tesseract-ocr-" + tesseractLanguage;
  // Debian package names cannot contain underscores.
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

}  // namespace tivrano::ocr
