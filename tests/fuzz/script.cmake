# Fuzz targets of the report template tokenizer and the translation script.
# The fuzzed components are compiled again with coverage instrumentation;
# everything else comes from vvcore.
set(VV_FUZZ_SCRIPT_SOURCES
  ${CMAKE_SOURCE_DIR}/report/Parser.cpp
  ${CMAKE_SOURCE_DIR}/kernel/Traductor.cpp
  ${CMAKE_SOURCE_DIR}/kernel/TraductorLexico.cpp
  ${CMAKE_SOURCE_DIR}/kernel/TraductorValor.cpp)
add_library(vvfuzz_script OBJECT ${VV_FUZZ_SCRIPT_SOURCES})
target_include_directories(vvfuzz_script PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(vvfuzz_script PRIVATE -fsanitize=fuzzer-no-link,address,undefined)

foreach(t Parser Traductor)
  add_executable(fuzz_${t} ${CMAKE_CURRENT_LIST_DIR}/${t}_fuzz.cpp $<TARGET_OBJECTS:vvfuzz_script>)
  target_compile_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${t} PRIVATE vvcore)
endforeach()

# A short bounded run of each target from its seeds, when tests are enabled.
foreach(t Parser Traductor)
  add_test(NAME fuzz_${t}
    COMMAND fuzz_${t} -max_total_time=20 -rss_limit_mb=2048 -timeout=10
            ${CMAKE_CURRENT_LIST_DIR}/seeds/${t})
endforeach()
