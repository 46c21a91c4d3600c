# Writes OUT, a C++ file holding each shader of NAMES (comma-separated; files
# DIR/<name>.glsl)
# as engine::shaders::<name with dots as underscores>.
set(code "// Made at build time from platform/render/shaders/*.glsl; edit those.\n#include \"platform/render/shaders.h\"\n\nnamespace engine::shaders {\n")
string(REPLACE "," ";" NAMES "${NAMES}")
foreach(name IN LISTS NAMES)
  file(READ "${DIR}/${name}.glsl" text)
  string(REPLACE "." "_" id "${name}")
  string(APPEND code "\nconst char* const ${id} = R\"glsl(\n${text})glsl\";\n")
endforeach()
string(APPEND code "\n}  // namespace engine::shaders\n")
file(WRITE "${OUT}.tmp" "${code}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
