# libFuzzer target for the typesetter (clang only): included from
# tests/fuzz/CMakeLists.txt. The bounded run is a test of its own.
# The library is instrumented too, or the fuzzer would see no coverage of
# the reader and the layout it exercises.
target_compile_options(vvcore PRIVATE -fsanitize=fuzzer-no-link)
add_executable(typeset_fuzz ${CMAKE_CURRENT_LIST_DIR}/typeset_fuzz.cpp)
target_compile_options(typeset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(typeset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(typeset_fuzz PRIVATE vvcore)
# New inputs go to the build tree; the seeds in the source tree stay as they are.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/typeset_corpus)
add_test(NAME typeset_fuzz
  COMMAND typeset_fuzz -max_total_time=30 -max_len=200000 -rss_limit_mb=2048 -timeout=60
          ${CMAKE_CURRENT_BINARY_DIR}/typeset_corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/typeset)
set_tests_properties(typeset_fuzz PROPERTIES LABELS fuzz TIMEOUT 180)
