# Turns the payload file into a C++ byte array: cmake -DPAYLOAD=<file or empty> -DOUTPUT=<.cpp> -P EmbedPayload.cmake
# Without a payload file the array holds the 24-byte placeholder header: no image,
# any product (0xFFFF), no version (0xFFFF), flags 0xFAFAFAFA.

if(NOT OUTPUT)
  message(FATAL_ERROR "EmbedPayload.cmake: OUTPUT not set")
endif()

if(PAYLOAD)
  file(READ "${PAYLOAD}" hex HEX)
  set(origin "${PAYLOAD}")
else()
  #          size      source target spare1    flags     version spare2 spare3
  set(hex "00000000" "ffff" "ffff" "00000000" "fafafafa" "ffff" "0000" "00000000")
  string(JOIN "" hex ${hex})
  set(origin "placeholder")
endif()

string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
if(length EQUAL 0)
  set(bytes "0")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${origin}; do not edit.
#include \"linux/EmbeddedPayload.h\"

#include <cstddef>

namespace {
constexpr std::uint8_t payloadBytes[] = {${bytes}};
constexpr std::size_t payloadLength = ${length};
}  // namespace

std::span<const std::uint8_t> EmbeddedPayload() { return {payloadBytes, payloadLength}; }
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
