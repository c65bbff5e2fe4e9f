# Writes the PEM bundle INPUT as a byte array into the C++ source OUTPUT.
file(READ "${INPUT}" HEX HEX)
string(LENGTH "${HEX}" LENGTH)
math(EXPR SIZE "${LENGTH} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" BYTES "${BYTES}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <string_view>\n\nnamespace vl::http {\nnamespace {\nconst unsigned char ROOTS[${SIZE}] = {\n${BYTES}};\n}\nstd::string_view embedded_roots() { return {reinterpret_cast<const char*>(ROOTS), sizeof ROOTS}; }\n}  // namespace vl::http\n")
