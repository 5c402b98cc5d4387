# Turns compiled catalogues into a C++ source that carries their bytes. Run as
#   cmake -DROOT=<folder> -DNAMES=<relative name>,... -DTEMPLATE=<.cpp.in> -DOUTPUT=<.cpp>
#         -P EmbedCatalogues.cmake
# Each name is the catalogue's path below ROOT and the name the program looks it up by.
string(REPLACE "," ";" names "${NAMES}")
set(CATALOGUE_ARRAYS "")
set(CATALOGUE_TABLE "")
set(index 0)
string(REPEAT "[0-9a-f]" 32 line)
foreach(name IN LISTS names)
    file(READ "${ROOT}/${name}" hex HEX)
    if(hex STREQUAL "")
        message(FATAL_ERROR "The catalogue ${ROOT}/${name} is empty")
    endif()
    # Sixteen bytes a line, each as 0xNN.
    string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND CATALOGUE_ARRAYS "const unsigned char kCatalogue${index}[] = {\n${bytes}};\n\n")
    string(APPEND CATALOGUE_TABLE
           "    {\"${name}\", kCatalogue${index}, sizeof kCatalogue${index}},\n")
    math(EXPR index "${index} + 1")
endforeach()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
