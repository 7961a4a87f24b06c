# Writes OUTPUT, a C++ source defining the files the host serves itself: for each of
# FILES (a comma-separated list of paths below ROOT) its path, its content type and its bytes.
# Run as a script: cmake -DROOT=... -DFILES=... -DOUTPUT=... -P EmbedFiles.cmake

set(content_types html "text/html; charset=utf-8" js "text/javascript; charset=utf-8"
    css "text/css; charset=utf-8" svg "image/svg+xml")

set(arrays "")
set(entries "")
set(index 0)
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  get_filename_component(extension ${file} LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  list(FIND content_types ${extension} type_index)
  if(type_index EQUAL -1)
    message(FATAL_ERROR "No content type for ${file}")
  endif()
  math(EXPR type_index "${type_index} + 1")
  list(GET content_types ${type_index} content_type)
  file(READ ${ROOT}/${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char kFile${index}[] = {\n    ${bytes}};\n")
  string(APPEND entries "    {\"/${file}\", \"${content_type}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new "// Generated from host/web/page by cmake/EmbedFiles.cmake.
#include \"web/page_files.h\"

namespace orvane {
namespace {

${arrays}
constexpr PageFile kFiles[] = {
${entries}};

}  // namespace

std::span<const PageFile> PageFiles() { return kFiles; }

}  // namespace orvane
")
# Rewritten only when it changed, so that an unchanged page rebuilds nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
