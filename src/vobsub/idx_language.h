#pragma once
// The language id of an .idx `id:` line. Players and mkvextract write ISO 639-1 ("en");
// Matroska tracks carry ISO 639-2 ("eng", "fre"), which would otherwise reach the .idx as is.

#include <string>

namespace tivrano {

// The two-letter id of a three-letter ISO 639-2 code that has one; any other id as given.
std::string IdxLanguageId(const std::string& lang);

}  // namespace tivrano
