#pragma once
#include <string>
#include <string_view>

// Layout paths reach the library as Windows-1252, the file system wants UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);
