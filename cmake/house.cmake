# Warnings and test helpers shared by every library.
add_library(house_warnings INTERFACE)
target_compile_options(house_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast)
target_compile_definitions(house_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

option(HOUSE_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(HOUSE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (clang only): every library instrumented for libFuzzer and
# the sanitizers, conversions out of range included; fuzz/ then makes one
# fuzz_<target> binary per target.
option(HOUSE_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)
if(HOUSE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "HOUSE_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# house_add_test(NAME name SOURCES ... LIBS ... LABELS ...)
function(house_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testkit Qt6::Test house_warnings)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
        TIMEOUT 300)
endfunction()

# One test executable per tst_*.cpp of the calling folder, linked to LIBS and
# labelled with LABELS.
function(house_glob_tests)
    cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB tests CONFIGURE_DEPENDS tst_*.cpp)
    foreach(src ${tests})
        get_filename_component(base ${src} NAME_WE)
        string(REPLACE "tst_" "" topic ${base})
        house_add_test(NAME tst_${folder}_${topic} SOURCES ${src} LIBS ${T_LIBS} LABELS ${folder} ${T_LABELS})
    endforeach()
endfunction()

# A library of every source of its folder. The moc step is told when the list
# of sources changes, so files added later are seen by an existing build.
function(house_folder_library name)
    cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE house_warnings ${L_PRIVATE})
    # The moc step of an existing build folder reruns only when its stamp is
    # gone (its own dependencies do not see a new header), so the stamp is
    # removed whenever the list of sources changes.
    string(REPLACE ";" "\n" listing "${sources}")
    set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(previous "")
    if(EXISTS ${listfile})
        file(READ ${listfile} previous)
    endif()
    if(NOT previous STREQUAL "${listing}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    file(CONFIGURE OUTPUT ${listfile} CONTENT "${listing}\n")
endfunction()
