# Runs the layer checker over the fixture tree: it must fail, name exactly the
# two wrong includes, and let the allowed ones pass.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECKER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(result EQUAL 0)
    message(FATAL_ERROR "the checker passed a tree with an upward include:\n${all}")
endif()
foreach(expected
        "core/upward.h:4: core includes services/dialogs.h; core may include only: core"
        "services/dialogs.cpp:3: includes sqlite3.h; only engine/ may"
        "2 include(s) against the direction of the layers")
    string(FIND "${all}" "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "missing from the checker's report: ${expected}\n${all}")
    endif()
endforeach()
foreach(allowed "core/upward.h:3:" "services/dialogs.cpp:1:" "services/dialogs.h:" "runtime/guard.h:")
    string(FIND "${all}" "${allowed}" at)
    if(at GREATER_EQUAL 0)
        message(FATAL_ERROR "the checker refused an allowed include (${allowed}):\n${all}")
    endif()
endforeach()
