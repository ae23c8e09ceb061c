# Writes the dynamic list of a library the program loads: every symbol that
# the images loaded before it define, so that the library keeps taking those
# from them (one copy of the shared state), while all its other references
# bind to its own definitions at link time.
#   cmake -DNM=nm -DOUTPUT=list -P PreemptibleList.cmake IMAGE...
# The list is rewritten only when the set of names changes, so relinking an
# image without changing what it exports does not relink the library.

# The images follow the script's name on the command line.
set(_images)
set(_first -1)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(_i RANGE ${_last})
    if(CMAKE_ARGV${_i} STREQUAL "-P" AND _first LESS 0)
        math(EXPR _first "${_i} + 2")
    elseif(_first GREATER 0 AND NOT _i LESS _first)
        list(APPEND _images "${CMAKE_ARGV${_i}}")
    endif()
endforeach()
if(NOT _images)
    message(FATAL_ERROR "PreemptibleList: no images given")
endif()

set(_names)
foreach(_image ${_images})
    execute_process(COMMAND "${NM}" -D --defined-only -P "${_image}"
        OUTPUT_VARIABLE _out RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "PreemptibleList: ${NM} failed on ${_image}: ${_err}")
    endif()
    string(REPLACE "\n" ";" _lines "${_out}")
    foreach(_line ${_lines})
        # "name type value size"; a versioned name keeps its base only
        if(_line MATCHES "^([^ @]+)[@ ]")
            list(APPEND _names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
if(NOT _names)
    message(FATAL_ERROR "PreemptibleList: ${_images} define no dynamic symbols")
endif()

# Quoted, so that each name is taken as it stands rather than as a pattern.
list(JOIN _names "\";\n  \"" _body)
file(WRITE "${OUTPUT}.new" "{\n  \"${_body}\";\n};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
