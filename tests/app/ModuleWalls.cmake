# What each of the program's modules defines, read from its symbol table: the
# process that runs a board's code loads a module of its own, which holds
# nothing of the host that shows it (the board view, its gate and consent,
# the folder's measure, the desktop, the pages, the touch host), and the
# program's own images hold nothing of that process's own (its main, its
# facades), nor of the package check process's (its main, its engine), which
# runs from the same module.
#   cmake -DNM=nm -DSRC=<src> -DDIR=<folder of the program> -P ModuleWalls.cmake
# Fails naming each module and the symbols it should not define.

foreach(_var NM SRC DIR)
    if(NOT ${_var})
        message(FATAL_ERROR "ModuleWalls: ${_var} is not set")
    endif()
endforeach()

# The classes the headers of these files and folders declare (not those they
# only name).
function(declared_classes out)
    set(_headers)
    foreach(_where ${ARGN})
        if(IS_DIRECTORY "${SRC}/${_where}")
            file(GLOB _found "${SRC}/${_where}/*.h")
            list(APPEND _headers ${_found})
        else()
            list(APPEND _headers "${SRC}/${_where}")
        endif()
    endforeach()
    set(_names)
    foreach(_header ${_headers})
        file(STRINGS "${_header}" _lines REGEX "^(class|struct) +[A-Za-z_][A-Za-z0-9_]*( +final)? *(:.*|{.*)?$")
        foreach(_line ${_lines})
            if(_line MATCHES "^(class|struct) +([A-Za-z_][A-Za-z0-9_]*)")
                list(APPEND _names "${CMAKE_MATCH_2}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES _names)
    if(NOT _names)
        message(FATAL_ERROR "ModuleWalls: no class declared in ${ARGN}")
    endif()
    set(${out} ${_names} PARENT_SCOPE)
endfunction()

set(_faults)

# image must define a symbol of each class of `needed` (so that a table read
# wrongly cannot pass) and none of `refused`.
function(check image needed refused)
    set(_path "${DIR}/${image}")
    if(NOT EXISTS "${_path}")
        set(_faults "${_faults}\n  ${image} is not in ${DIR}" PARENT_SCOPE)
        return()
    endif()
    set(_table "${CMAKE_CURRENT_BINARY_DIR}/${image}.symbols")
    execute_process(COMMAND "${NM}" -C --defined-only "${_path}"
        OUTPUT_FILE "${_table}" RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "ModuleWalls: ${NM} failed on ${_path}: ${_err}")
    endif()
    set(_found)
    foreach(_class ${needed})
        file(STRINGS "${_table}" _hits REGEX "[ :]${_class}::" LIMIT_COUNT 1)
        if(NOT _hits)
            set(_found "${_found}\n  ${image} defines nothing of ${_class}")
        endif()
    endforeach()
    if(refused)
        # "T BoardCodeView::paint(...)", "V vtable for BoardCodeView", a
        # nested class or a template argument: the name, then "::" or the
        # line's end; a function ("Class::member", "entry") before its
        # arguments. One pass over the table for all of them.
        list(JOIN refused "|" _any)
        file(STRINGS "${_table}" _hits REGEX "[ :(<](${_any})(::|\\(|$)")
        list(LENGTH _hits _count)
        if(_count GREATER 0)
            list(SUBLIST _hits 0 20 _shown)
            string(REPLACE ";" "\n  ${image} defines " _shown "${_shown}")
            set(_found "${_found}\n  ${image} defines ${_count} symbols it should not:\n  ${image} defines ${_shown}")
        endif()
    endif()
    file(REMOVE "${_table}")
    set(_faults "${_faults}${_found}" PARENT_SCOPE)
endfunction()

# What only the walled process runs: its main, the facades its code drives
# its board through, and its words for what the engine says.
declared_classes(_worker boardprocess/boardcodeworker.h boardprocess/boardkelbfacade.h
    boardprocess/boardutilityfacade.h boardprocess/boardqmluifacade.h boardprocess/boardcodetext.h)
# The host: what shows the process and lets it run, the desktop with its
# pages, and the touch host with its window capture.
declared_classes(_host boardcode desktop pages mobile/qmlui.h mobile/qmlwindowcapture.h app/qmluiwindowhost.h)

# The package check process: its main and the engine it answers in, and the
# entry the program runs it through. The asking side (CompatCheck, and the
# exchange's encoding in CompatCheckWorker) belongs to the program.
declared_classes(_check code/compatcheckengine.h code/compatchecksettings.h)
set(_check_entries "CompatCheckWorker::run;fernwickRunCompatCheckWorker")

check(fernwick-tool-board.so "${_worker};${_check}" "${_host}")
check(fernwick-tool-ui.so "BoardCodeView;MainWindow" "${_worker};${_check};${_check_entries}")
check(fernwick-tool-core.so "CompatCheck" "${_worker};${_host};${_check};${_check_entries}")
check(fernwick-tool "" "${_worker};${_host};${_check};${_check_entries}")

if(_faults)
    message(FATAL_ERROR "A module holds what belongs to another:${_faults}")
endif()
message(STATUS "The board-code and package check processes' module and the host's hold each only their own.")
