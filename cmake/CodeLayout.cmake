# Where the functions a job runs lie in the program's libraries. The kernel
# maps a library's pages in blocks around each page that is touched, so a job
# whose few hundred functions lie spread over a library of megabytes holds
# most of it. Each function gets a section of its own, and lld lays out the
# program and its libraries in the order of cmake/symbol-order.txt (the
# functions of the recorded jobs first; scripts/symbol-order.py writes it).
# Names in the file that no longer exist are skipped, and functions it does
# not name follow the named ones.

option(FW_CODE_LAYOUT "Lay out the program's functions in the recorded jobs' order (lld)" ON)

set(FW_SYMBOL_ORDER_FILE "${CMAKE_SOURCE_DIR}/cmake/symbol-order.txt")

if(FW_CODE_LAYOUT AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffunction-sections)
endif()

# Orders the functions of `target`, one of the program's images.
function(fw_order_functions target)
    if(NOT FW_CODE_LAYOUT OR NOT FW_LLD OR NOT FW_LLD_PROGRAM OR NOT EXISTS "${FW_SYMBOL_ORDER_FILE}")
        return()
    endif()
    target_link_options(${target} PRIVATE
        "-Wl,--symbol-ordering-file=${FW_SYMBOL_ORDER_FILE}" -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${FW_SYMBOL_ORDER_FILE}")
endfunction()

# A library the program loads on first use (QLibrary), named as the loader
# knows it: `prefix`_NAME (lzo2 for liblzo2.so) and `prefix`_MAJOR (2 for
# liblzo2.so.2.0.0), from the real file behind `library`.
function(fw_loaded_library prefix library)
    file(REAL_PATH "${library}" _real)
    get_filename_component(_file "${_real}" NAME)
    if(NOT _file MATCHES "^lib(.+)\\.so\\.([0-9]+)")
        message(FATAL_ERROR "${library} has no versioned file name (${_file})")
    endif()
    set(${prefix}_NAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${prefix}_MAJOR "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
