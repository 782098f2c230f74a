# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<symbol> -P embed_file.cmake
# Writes a C++ source holding the input's bytes as `const unsigned char NAME_data[]`
# and its length as `const std::size_t NAME_size`, both in NAMESPACE.
file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _array "${_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" _array "${_array}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n\n"
  "extern const unsigned char ${NAME}_data[];\nextern const std::size_t ${NAME}_size;\n"
  "const unsigned char ${NAME}_data[] = {\n${_array}\n};\nconst std::size_t ${NAME}_size = ${_bytes};\n\n}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
