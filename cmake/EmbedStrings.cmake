# Turns a text file into a C++ source that holds its bytes, so that the
# built-in string table is part of the library and needs no file at run time.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedStrings.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 16 bytes to keep the generated file readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>

extern const unsigned char kBuiltInStringsData[];
extern const std::size_t kBuiltInStringsSize;

const unsigned char kBuiltInStringsData[] = {
    ${bytes}0x00};
const std::size_t kBuiltInStringsSize = ${size};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
