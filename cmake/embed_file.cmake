# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DNAME=<symbol> -P embed_file.cmake
# Writes a C++ source that holds the bytes of INPUT as quillomar::app::<NAME>[] with their count
# in quillomar::app::<NAME>Size.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
"// Made from ${input_name} by cmake/embed_file.cmake.\n"
"#include <cstddef>\n\n"
"namespace quillomar::app {\n"
"extern const unsigned char ${NAME}[];\n"
"extern const std::size_t ${NAME}Size;\n"
"const unsigned char ${NAME}[] = {${bytes}};\n"
"const std::size_t ${NAME}Size = sizeof(${NAME});\n"
"} // namespace quillomar::app\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
