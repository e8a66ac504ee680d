# Builds the two layering probes in BUILD_DIR: the downward one must build,
# the upward one must fail for the include alone.
function(build_probe target result output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

build_probe(zq_layering_downward down_code down_output)
if(NOT down_code EQUAL 0)
  message(FATAL_ERROR "An include of a lower folder did not compile:\n${down_output}")
endif()

build_probe(zq_layering_upward up_code up_output)
if(up_code EQUAL 0)
  message(FATAL_ERROR "An include of a higher folder (update/ from controller/) compiled")
endif()
if(NOT up_output MATCHES "update/UpdateRun\\.h")
  message(FATAL_ERROR "The upward probe failed, but not for its include:\n${up_output}")
endif()
message(STATUS "controller/ reaches base/, host/ and io/, and not update/")
