#include "ocr/recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cstdlib>
#include <sstream>

#include "ocr/languages.h"

namespace tivrano::ocr {

namespace {

// Splits "deu+eng" into its languages.
std::vector<std::string> Parts(const std::string& language) {
  std::vector<std::string> parts;
  std::stringstream in(language);
  for (std::string part; std::getline(in, part, '+');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Tesseract's OpenMP teams (four threads a line, whatever else runs) make n workers run 4n
// threads that spin waiting on each other: on a busy machine a line takes seconds instead of
// a tenth. No active parallel level leaves each engine on its own thread alone. The call is
// looked up, not linked, since a Tesseract may be built without OpenMP.
void OneThreadPerEngine() {
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
    set(0);
}

}  // namespace

Recognizer::Recognizer() : api_(std::make_unique<tesseract::TessBaseAPI>()) {}
Recognizer::~Recognizer() {
  if (api_) api_->End();
}

std::unique_ptr<Recognizer> Recognizer::Open(const std::string& language, std::string* error) {
  OneThreadPerEngine();
  std::unique_ptr<Recognizer> r(new Recognizer());
  // Tesseract prints to standard error when data is missing; the caller says it better.
  r->api_->SetVariable("debug_file", "/dev/null");
  if (language.empty() || r->api_->Init(nullptr, language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    if (error) {
      std::string packages;
      for (const std::string& part : Parts(language))
        packages += (packages.empty() ? "" : ", ") + LanguagePackage(part);
      *error = "no Tesseract data for language \"" + language + "\" (install " +
               (packages.empty() ? std::string("tesseract-ocr-eng") : packages) + ")";
    }
    return nullptr;
  }
  r->api_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  // The lines are scaled to the height Tesseract reads at 300 dpi; saying so stops its guess.
  r->api_->SetVariable("user_defined_dpi", "300");
  return r;
}

RecognizedLine Recognizer::ReadLine(const GreyImage& line) {
  RecognizedLine out;
  if (line.Empty()) return out;
  api_->SetImage(line.pixels.data(), line.width, line.height, 1, line.width);
  if (api_->Recognize(nullptr) != 0) return out;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it) return out;
  double weighted = 0;
  size_t characters = 0, italicCharacters = 0;
  do {
    std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!word || word[0] == '\0') continue;
    const std::string text(word.get());
    bool bold = false, italic = false, underlined = false, monospace = false, serif = false,
         smallcaps = false;
    int points = 0, font = 0;
    if (it->WordFontAttributes(&bold, &italic, &underlined, &monospace, &serif, &smallcaps, &points,
                               &font) &&
        italic)
      italicCharacters += text.size();
    if (!out.text.empty()) out.text += ' ';
    out.text += text;
    weighted += double(it->Confidence(tesseract::RIL_WORD)) * double(text.size());
    characters += text.size();
  } while (it->Next(tesseract::RIL_WORD));
  if (characters > 0) out.confidence = weighted / double(characters);
  out.italic = italicCharacters * 2 > characters;
  return out;
}

RecognizedText Recognizer::Read(const PreparedPicture& picture) {
  RecognizedText out;
  double weighted = 0;
  size_t characters = 0;
  for (const PreparedLine& prepared : picture.lines) {
    RecognizedLine line = ReadLine(prepared.image);
    if (line.text.empty()) continue;
    line.italic = line.italic || prepared.italic;
    weighted += line.confidence * double(line.text.size());
    characters += line.text.size();
    out.lines.push_back(std::move(line));
  }
  if (characters > 0) out.confidence = weighted / double(characters);
  return out;
}

}  // namespace tivrano::ocr
