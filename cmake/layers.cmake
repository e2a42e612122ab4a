# Checks the direction of includes between the libraries of a source tree:
#
#   cmake -DROOT=<tree> -P cmake/layers.cmake
#
# A source of a library may include its own headers and those of the
# libraries below it (the table); only engine/ includes sqlite3.h. tests/,
# bench/ and fuzz/ use every library and are not checked. Each wrong include
# is printed as "file:line: message"; the script fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "layers.cmake: set -DROOT=<source tree>")
endif()

# What each library may include besides itself.
set(below_core "")
# The declension library stands alone; the wrapper in platform/ includes its
# interface header (the library is loaded at run time, never linked).
set(below_declension "")
set(below_platform core declension)
set(below_engine core)
set(below_runtime core platform engine)
set(below_services ${below_runtime} runtime)
set(below_controls ${below_services} services)
set(below_office ${below_controls} controls)
set(below_shop ${below_controls} controls office)
set(below_app ${below_shop} shop)
set(libraries core declension platform engine runtime services controls office shop app)
set(exempt tests bench fuzz)

set(faults "")
set(count 0)
foreach(lib ${libraries})
    if(NOT IS_DIRECTORY "${ROOT}/${lib}")
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${lib}/*.h" "${ROOT}/${lib}/*.cpp"
        "${ROOT}/${lib}/*.in")
    foreach(src ${sources})
        # One list element a line: the characters CMake lists treat
        # specially are replaced first, so line numbers stay true.
        file(READ "${ROOT}/${src}" text)
        string(REPLACE ";" "," text "${text}")
        string(REPLACE "[" "(" text "${text}")
        string(REPLACE "]" ")" text "${text}")
        string(REPLACE "\\" "/" text "${text}")
        string(REPLACE "\n" ";" lines "${text}")
        set(n 0)
        foreach(line IN LISTS lines)
            math(EXPR n "${n} + 1")
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
                continue()
            endif()
            set(target "${CMAKE_MATCH_1}")
            if(target MATCHES "(^|/)sqlite3\\.h$")
                if(NOT lib STREQUAL "engine")
                    string(APPEND faults "${src}:${n}: includes ${target}; only engine/ may\n")
                    math(EXPR count "${count} + 1")
                endif()
                continue()
            endif()
            if(line MATCHES "<")
                continue() # a library outside the tree
            endif()
            if(target MATCHES "^\\.\\./")
                string(APPEND faults "${src}:${n}: includes ${target}; name the library's folder instead\n")
                math(EXPR count "${count} + 1")
                continue()
            endif()
            if(NOT target MATCHES "^([^/]+)/")
                continue() # a header beside the source
            endif()
            set(other "${CMAKE_MATCH_1}")
            if(other STREQUAL lib OR other IN_LIST below_${lib})
                continue()
            endif()
            if(other IN_LIST libraries)
                string(REPLACE ";" " " allowed "${lib};${below_${lib}}")
                string(APPEND faults "${src}:${n}: ${lib} includes ${target}; ${lib} may include only: ${allowed}\n")
            elseif(other IN_LIST exempt)
                string(APPEND faults "${src}:${n}: ${lib} includes ${target}; no library uses ${other}/\n")
            else()
                string(APPEND faults "${src}:${n}: ${lib} includes ${target}; ${other}/ has no place in the layer table of cmake/layers.cmake\n")
            endif()
            math(EXPR count "${count} + 1")
        endforeach()
    endforeach()
endforeach()

if(count GREATER 0)
    message("${faults}")
    message(FATAL_ERROR "${count} include(s) against the direction of the layers")
endif()
message(STATUS "includes follow the layers")
