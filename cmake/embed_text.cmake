# cmake -DOUTPUT=FILE -DINPUTS="a|b" -P embed_text.cmake
#
# Writes the text files as a table of {file name, text} rows for a C++ source file to include.
set(rows "")
string(REPLACE "|" ";" inputs "${INPUTS}")
foreach(input IN LISTS inputs)
    file(READ "${input}" text)
    get_filename_component(name "${input}" NAME)
    string(APPEND rows "    {\"${name}\", R\"kestrune(${text})kestrune\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${rows}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
