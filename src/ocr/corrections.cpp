#include "ocr/corrections.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tivrano::ocr {

namespace {

bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
// A byte of a multi-byte UTF-8 character: a letter of another script or an accented one.
bool IsWide(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The letters of a word, its leading and trailing punctuation aside.
struct WordCore {
  size_t begin, end;
};
WordCore CoreOf(const std::string& word) {
  size_t b = 0, e = word.size();
  auto inner = [](char c) { return IsLetter(c) || IsDigit(c) || IsWide(c) || c == '|'; };
  while (b < e && !inner(word[b])) ++b;
  while (e > b && !inner(word[e - 1])) --e;
  return {b, e};
}

// English words that Tesseract reads with "l" for a capital I; none of them is a word itself.
const std::vector<std::pair<std::string, std::string>> kEnglishI = {
    {"l", "I"},     {"l'm", "I'm"}, {"l'll", "I'll"},   {"l've", "I've"},
    {"l'd", "I'd"}, {"lt", "It"},   {"lt's", "It's"},   {"lf", "If"},
    {"ln", "In"},   {"ls", "Is"},   {"lsn't", "Isn't"},
};

// I and l, 0 and O, in one word's core by the case and kind of the characters around them.
std::string CorrectCore(std::string core, const std::string& language) {
  if (language == "eng")
    for (const auto& [wrong, right] : kEnglishI)
      if (core == wrong) return right;
  int upper = 0, lower = 0, digits = 0, other = 0;
  for (const char c : core) {
    if (c == 'l' || c == 'I' || c == '0' || c == 'O' || c == '|') continue;
    if (IsUpper(c))
      ++upper;
    else if (IsLower(c))
      ++lower;
    else if (IsDigit(c))
      ++digits;
    else if (c != '\'' && c != ':' && c != '.' && c != ',')  // inside a word or a time
      ++other;
  }
  const bool capitals = upper >= 2 && lower == 0 && digits == 0 && other == 0;
  const bool small = lower >= 2 && upper == 0 && digits == 0 && other == 0;
  const bool number = digits >= 1 && upper == 0 && lower == 0 && other == 0;
  for (size_t i = 0; i < core.size(); ++i) {
    char& c = core[i];
    if (capitals && (c == 'l' || c == '|' || c == '0')) c = c == '0' ? 'O' : 'I';
    if (small && i > 0 && (c == 'I' || c == '|')) c = 'l';
    if (small && c == '0') c = 'o';
    if (number && c == 'O') c = '0';
  }
  return core;
}

std::string CorrectWord(const std::string& word, const std::string& language) {
  if (word == "|") return language == "fra" ? word : "I";
  std::string w = word;
  // A bar before letters: "|t's", French "|'homme".
  if (w.size() > 1 && w[0] == '|') w[0] = language == "fra" && w[1] == '\'' ? 'l' : 'I';
  const WordCore core = CoreOf(w);
  if (core.end <= core.begin) return w;
  return w.substr(0, core.begin) +
         CorrectCore(w.substr(core.begin, core.end - core.begin), language) + w.substr(core.end);
}

// Apostrophes straightened, the ellipsis and quotes as the language writes them.
void Typography(std::string& line, const std::string& language) {
  for (const char* apostrophe : {"\xE2\x80\x99", "\xE2\x80\x98", "`", "\xC2\xB4"})
    ReplaceAll(line, apostrophe, "'");
  if (language == "fra") {
    ReplaceAll(line, "...", "\xE2\x80\xA6");
    ReplaceAll(line, "<<", "\xC2\xAB");
    ReplaceAll(line, ">>", "\xC2\xBB");
  } else {
    ReplaceAll(line, "\xE2\x80\xA6", "...");
  }
  if (language == "eng") {
    ReplaceAll(line, "\xE2\x80\x9C", "\"");
    ReplaceAll(line, "\xE2\x80\x9D", "\"");
  }
  if (language == "deu" && line.rfind(",,", 0) == 0) line.replace(0, 2, "\xE2\x80\x9E");
  if (language == "deu") ReplaceAll(line, " ,,", " \xE2\x80\x9E");
}

// A line that starts with an en or em dash, a tilde or an underscore and a space: the
// dialogue dash.
void DialogueDash(std::string& line) {
  for (const char* dash : {"\xE2\x80\x94", "\xE2\x80\x93", "~", "_"}) {
    const std::string d(dash);
    if (line.size() > d.size() && line.compare(0, d.size(), d) == 0 &&
        (line[d.size()] == ' ' || IsLetter(line[d.size()]))) {
      line.replace(0, d.size(), "-");
      return;
    }
  }
}

}  // namespace

std::string CorrectLine(const std::string& line, const std::string& language) {
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    const size_t end = space == std::string::npos ? line.size() : space;
    out += CorrectWord(line.substr(at, end - at), language);
    if (space == std::string::npos) break;
    out += ' ';
    at = space + 1;
  }
  Typography(out, language);
  DialogueDash(out);
  return out;
}

}  // namespace tivrano::ocr
