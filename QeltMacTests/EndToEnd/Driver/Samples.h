#pragma once
// Small files a person would send: a photo and a PDF document, written where asked.

#include <string>

namespace qelt::e2e {

// A 320x240 PNG picture of one colour with a band across it ("#rrggbb").
void writePhoto(const std::string& path, const std::string& colour = "#3c8d5a");
// A one-page PDF whose page says the text (ASCII).
void writePDF(const std::string& path, const std::string& text);

} // namespace qelt::e2e
