# Installs the build into a scratch prefix and checks that the programs land in bin/ and run.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(prog zelphyr zelphyr-perft zelphyr-bench)
  if(NOT EXISTS ${PREFIX}/bin/${prog})
    message(FATAL_ERROR "${prog} is not in ${PREFIX}/bin")
  endif()
endforeach()
# The installed engine answers from any directory: its book is inside the binary.
execute_process(COMMAND ${PREFIX}/bin/zelphyr uci INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/uci-quit.txt
                WORKING_DIRECTORY ${PREFIX} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "uciok")
  message(FATAL_ERROR "installed zelphyr did not answer uci: ${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
