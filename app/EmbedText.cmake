# Turns a text file into a C++ header holding it as a string_view constant.
# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -P EmbedText.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
set(body "")
set(offset 0)
# 32 bytes per line, every byte as a \x escape (so no escape runs into the next).
while(offset LESS hexLength)
  string(SUBSTRING "${hex}" ${offset} 64 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
  string(APPEND body "    \"${chunk}\"\n")
  math(EXPR offset "${offset} + 64")
endwhile()
if(hexLength EQUAL 0)
  set(body "    \"\"\n")
endif()
math(EXPR size "${hexLength} / 2")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${source}; edit that file instead.
#pragma once

#include <string_view>

inline constexpr std::string_view ${NAME}{
${body}    , ${size}};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
