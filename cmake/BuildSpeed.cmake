# Build speed: every C++ file parses the same large Qt headers (a file that
# plots pulls in all of Qt Widgets through QCustomPlot), and every suite is a
# program of its own that links the static libraries. Two shared precompiled
# headers take the parsing, lld takes the linking, and ccache is told that
# checkouts in different folders build the same objects.

option(FW_PCH "Precompile the Qt headers every target parses (GCC only)" ON)
option(FW_LLD "Link with lld when it is installed" ON)

# ccache: the checkout is the base folder (objects of two clones are the same
# objects), the working folder is not hashed (debug info names it, and a
# second clone would otherwise never hit), and precompiled headers are
# accepted.
find_program(FW_CCACHE ccache)
if(FW_CCACHE)
    set(_fw_launcher
        env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=true"
        "CCACHE_SLOPPINESS=pch_defines,time_macros"
        "${FW_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_fw_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_fw_launcher})
endif()

if(FW_LLD)
    find_program(FW_LLD_PROGRAM ld.lld)
    if(FW_LLD_PROGRAM)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# The precompiled headers are built once, by two small hosts, and reused by
# every target. GCC accepts one only where the macros it was built with are
# defined alike, so the hosts define no more than every user has: NDEBUG
# from the build type and what Qt Core brings (QT_CORE_LIB, QT_NO_DEBUG).
# The other Qt modules give their folders only; their *_LIB macros, which
# the suites' main() tests, stay with the targets that link them. QtTest's
# own qtest.h is left out for that reason, and the test-case folders it
# would name are dropped (no suite looks its data up that way).
function(fw_precompiled_headers_setup)
    if(NOT FW_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Test)
    get_target_property(_testdefs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    if(_testdefs)
        list(FILTER _testdefs EXCLUDE REGEX "QT_TESTCASE_")
        set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_testdefs}")
    endif()
    set(_dirs)
    foreach(_m Core Gui Widgets Network PrintSupport Test)
        list(APPEND _dirs "$<TARGET_PROPERTY:Qt6::${_m},INTERFACE_INCLUDE_DIRECTORIES>")
    endforeach()
    foreach(_kind core widgets plot)
        add_library(fw_pch_${_kind} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/host.cpp)
        set_target_properties(fw_pch_${_kind} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
        target_link_libraries(fw_pch_${_kind} PRIVATE Qt6::Core)
        target_include_directories(fw_pch_${_kind} SYSTEM PRIVATE ${_dirs})
        target_precompile_headers(fw_pch_${_kind} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${_kind}.h)
    endforeach()
endfunction()

function(_fw_collect_targets dir out)
    get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_s ${_subs})
        _fw_collect_targets(${_s} _more)
        list(APPEND _t ${_more})
    endforeach()
    set(${out} ${_t} PARENT_SCOPE)
endfunction()

# Whether `target` links `wanted`, directly or through its libraries.
function(_fw_links target wanted seen out)
    set(_found FALSE)
    if(TARGET ${target})
        get_target_property(_aliased ${target} ALIASED_TARGET)
        if(_aliased)
            set(target ${_aliased})
        endif()
        get_target_property(_type ${target} TYPE)
        set(_libs)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_direct ${target} LINK_LIBRARIES)
            if(_direct)
                list(APPEND _libs ${_direct})
            endif()
        endif()
        get_target_property(_iface ${target} INTERFACE_LINK_LIBRARIES)
        if(_iface)
            list(APPEND _libs ${_iface})
        endif()
        foreach(_l ${_libs})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
            if(_l STREQUAL wanted)
                set(_found TRUE)
                break()
            endif()
            if(TARGET ${_l} AND NOT _l IN_LIST seen)
                list(APPEND seen ${_l})
                _fw_links(${_l} ${wanted} "${seen}" _sub)
                if(_sub)
                    set(_found TRUE)
                    break()
                endif()
            endif()
        endforeach()
    endif()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Marks every source and header of the tree whose includes, followed through
# the project's own headers, reach Qt Gui, Qt Widgets or QCustomPlot (tag
# "draws"), and those that reach QCustomPlot (tag "plots"). Loading the
# widgets header costs a file that never draws more than parsing what it
# lacks, so a suite linking a drawing library while testing code that does
# not draw takes the core one; and QCustomPlot's header alone doubles what
# every file that loads the widgets header spends on templates left pending
# in it, so only what plots loads the header that holds it. Files are
# matched by name (one class per file, names are unique).
function(_fw_scan_files tag pattern)
    file(GLOB_RECURSE _files
        ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
        ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
        ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    set(_pending)
    foreach(_f ${_files})
        get_filename_component(_name ${_f} NAME)
        file(STRINGS ${_f} _lines REGEX "^#include ")
        set(_hit FALSE)
        set(_quoted)
        foreach(_l ${_lines})
            if(_l MATCHES "${pattern}")
                set(_hit TRUE)
            elseif(_l MATCHES "^#include \"([^\"]+)\"")
                get_filename_component(_inc "${CMAKE_MATCH_1}" NAME)
                list(APPEND _quoted ${_inc})
            endif()
        endforeach()
        if(_hit)
            set(_fw_${tag}_${_name} TRUE)
        else()
            list(APPEND _pending ${_name})
            set(_fw_inc_${_name} ${_quoted})
        endif()
    endforeach()
    set(_changed TRUE)
    while(_changed)
        set(_changed FALSE)
        set(_still)
        foreach(_name ${_pending})
            set(_hit FALSE)
            foreach(_inc ${_fw_inc_${_name}})
                if(_fw_${tag}_${_inc})
                    set(_hit TRUE)
                    break()
                endif()
            endforeach()
            if(_hit)
                set(_fw_${tag}_${_name} TRUE)
                set(_changed TRUE)
            else()
                list(APPEND _still ${_name})
            endif()
        endforeach()
        set(_pending ${_still})
    endwhile()
    foreach(_f ${_files})
        get_filename_component(_name ${_f} NAME)
        if(_fw_${tag}_${_name})
            set_property(GLOBAL PROPERTY _fw_${tag}_${_name} TRUE)
        endif()
    endforeach()
endfunction()

# Whether any C++ source of `target` carries `tag` (see above).
function(_fw_target_reaches target tag out)
    set(_found FALSE)
    get_target_property(_srcs ${target} SOURCES)
    foreach(_s ${_srcs})
        get_filename_component(_name "${_s}" NAME)
        get_property(_d GLOBAL PROPERTY _fw_${tag}_${_name})
        if(_d)
            set(_found TRUE)
            break()
        endif()
    endforeach()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Hands every C++ library and program the matching precompiled header: the
# widgets one to what links Qt Widgets and has a file that draws, the core one
# to the rest that links Qt. Call once, after every target exists.
function(fw_precompiled_headers_apply)
    if(NOT TARGET fw_pch_core)
        return()
    endif()
    _fw_collect_targets(${PROJECT_SOURCE_DIR} _all)
    _fw_scan_files(draws "^#include <(QtGui|QtWidgets|QtPrintSupport)/|qcustomplot\\.h")
    _fw_scan_files(plots "qcustomplot\\.h")
    foreach(_t ${_all})
        if(_t MATCHES "^fw_pch_")
            continue()
        endif()
        get_target_property(_type ${_t} TYPE)
        if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(_srcs ${_t} SOURCES)
        set(_cxx FALSE)
        foreach(_s ${_srcs})
            if(_s MATCHES "\\.(cpp|cc|cxx)$")
                set(_cxx TRUE)
                break()
            endif()
        endforeach()
        if(NOT _cxx)
            continue()
        endif()
        _fw_links(${_t} Qt6::Widgets "" _widgets)
        if(_widgets)
            _fw_target_reaches(${_t} draws _widgets)
        endif()
        if(_widgets)
            _fw_target_reaches(${_t} plots _plots)
            if(_plots)
                target_precompile_headers(${_t} REUSE_FROM fw_pch_plot)
            else()
                target_precompile_headers(${_t} REUSE_FROM fw_pch_widgets)
            endif()
            continue()
        endif()
        _fw_links(${_t} Qt6::Core "" _core)
        if(_core)
            target_precompile_headers(${_t} REUSE_FROM fw_pch_core)
        endif()
    endforeach()
endfunction()

# Suites, benchmarks and fuzz targets: three hundred programs, each linking
# the static libraries it needs whole, once filled gigabytes of disk (and
# most of the link time) with code nothing calls and with the debug info of
# every library. The link drops unreferenced sections and, unless debug info
# is wanted or the sanitizers must name frames, every symbol; a failing suite
# still names its file and line through the message context.
function(fw_small_programs keep_debug)
    add_link_options(LINKER:--gc-sections)
    if(keep_debug)
        return()
    endif()
    if(FW_SANITIZE OR FW_FUZZ_LIBFUZZER)
        # Position-dependent: the sanitizers' data for every check is
        # otherwise rebased at each start through tens of megabytes of
        # relocations per program.
        add_link_options(LINKER:--strip-debug -no-pie)
    else()
        add_link_options(LINKER:--strip-all)
    endif()
endfunction()

# Every header of the program's libraries compiled on its own, without the
# precompiled headers: a header that uses a name it neither includes nor
# declares builds today only because the shared precompiled header happens to
# bring it, and fails the first build that has none (clang's fuzz build).
# Target fw_header_check; not part of the default build.
function(fw_header_check)
    _fw_collect_targets(${PROJECT_SOURCE_DIR}/src _all)
    set(_checks)
    foreach(_t ${_all})
        get_target_property(_type ${_t} TYPE)
        if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(_srcdir ${_t} SOURCE_DIR)
        get_target_property(_srcs ${_t} SOURCES)
        set(_units)
        foreach(_s ${_srcs})
            if(NOT _s MATCHES "\\.h$" OR _s MATCHES "^\\$<")
                continue()
            endif()
            if(IS_ABSOLUTE "${_s}")
                set(_abs "${_s}")
            else()
                set(_abs "${_srcdir}/${_s}")
            endif()
            if(NOT EXISTS "${_abs}")
                continue()
            endif()
            string(MAKE_C_IDENTIFIER "${_s}" _id)
            set(_unit "${CMAKE_BINARY_DIR}/header_check/${_t}/${_id}.cpp")
            file(CONFIGURE OUTPUT "${_unit}" CONTENT "#include \"${_abs}\"\n")
            list(APPEND _units "${_unit}")
        endforeach()
        if(NOT _units)
            continue()
        endif()
        set(_check fw_header_check_${_t})
        add_library(${_check} OBJECT EXCLUDE_FROM_ALL ${_units})
        set_target_properties(${_check} PROPERTIES
            AUTOMOC OFF AUTORCC OFF AUTOUIC OFF UNITY_BUILD OFF
            DISABLE_PRECOMPILE_HEADERS ON)
        target_include_directories(${_check} PRIVATE
            "$<TARGET_PROPERTY:${_t},INCLUDE_DIRECTORIES>"
            "$<TARGET_PROPERTY:${_t},BINARY_DIR>/${_t}_autogen/include")
        target_compile_definitions(${_check} PRIVATE
            "$<TARGET_PROPERTY:${_t},COMPILE_DEFINITIONS>")
        target_compile_options(${_check} PRIVATE
            "$<TARGET_PROPERTY:${_t},COMPILE_OPTIONS>" -O0 -g0)
        add_dependencies(${_check} ${_t})
        list(APPEND _checks ${_check})
    endforeach()
    add_custom_target(fw_header_check DEPENDS ${_checks})
endfunction()
