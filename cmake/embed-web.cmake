# Turns the page files into one C++ table of path, content type and bytes:
# cmake -DROOT=<dir> -DOUTPUT=<file.cpp> -P embed-web.cmake
file(GLOB_RECURSE FILES RELATIVE ${ROOT} ${ROOT}/*.html ${ROOT}/*.js ${ROOT}/*.css ${ROOT}/*.svg)
list(SORT FILES)
set(decls "")
set(table "")
set(i 0)
foreach(rel ${FILES})
  get_filename_component(ext ${rel} LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "No content type for ${rel}")
  endif()
  file(READ ${ROOT}/${rel} hex HEX)
  string(LENGTH "${hex}" hexLen)
  math(EXPR size "${hexLen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND decls "const char file${i}[] = {${bytes} '\\0'};\n")
  string(APPEND table "    {\"/${rel}\", \"${type}\", {file${i}, ${size}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from the files under ${ROOT}; do not edit.\n"
  "#include \"gui/WebFiles.h\"\n"
  "namespace gui {\n"
  "namespace {\n"
  "${decls}"
  "const WebFile files[] = {\n${table}};\n"
  "} // namespace\n"
  "const WebFile* findWebFile(std::string_view path) {\n"
  "    for (const WebFile& f : files)\n"
  "        if (f.path == path)\n"
  "            return &f;\n"
  "    return nullptr;\n"
  "}\n"
  "} // namespace gui\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
