# libFuzzer programs for the decoders that read what peers send. They need
# clang++ with -fsanitize=fuzzer, so they are built by calling clang++
# directly on the few sources each uses. Required unless KORVELL_FUZZ_TESTS
# is OFF.
if(NOT KORVELL_FUZZ_TESTS)
  message(STATUS "Fuzzers: left out (KORVELL_FUZZ_TESTS=OFF)")
  return()
endif()
find_program(KORVELL_FUZZ_CXX NAMES clang++ clang++-14)
if(NOT KORVELL_FUZZ_CXX OR NOT EXISTS "${KORVELL_FUZZ_CXX}")
  korvell_missing_for_group(KORVELL_FUZZ_TESTS "Fuzzers: no clang++ (${KORVELL_FUZZ_CXX})" clang)
endif()

set(fuzz_probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
file(MAKE_DIRECTORY ${fuzz_probe_dir})
file(WRITE ${fuzz_probe_dir}/probe.cpp
     "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
execute_process(COMMAND ${KORVELL_FUZZ_CXX} -fsanitize=fuzzer ${fuzz_probe_dir}/probe.cpp -o ${fuzz_probe_dir}/probe
                RESULT_VARIABLE fuzz_probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT fuzz_probe_result EQUAL 0)
  korvell_missing_for_group(KORVELL_FUZZ_TESTS
    "Fuzzers: ${KORVELL_FUZZ_CXX} cannot link -fsanitize=fuzzer (no fuzzer runtime)" libclang-rt-14-dev)
endif()

set(vos_dir ${CMAKE_SOURCE_DIR}/platform/libvos)
set(ixo_dir ${CMAKE_SOURCE_DIR}/platform/libixo)
set(KORVELL_FUZZ_FLAGS -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# The object of one source in <build>/fuzz-objects, compiled once for every
# fuzzer that uses it. Its depfile names the headers it includes, so that a
# change of any of them compiles it again.
function(korvell_fuzz_object src out_var)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  set(obj ${CMAKE_BINARY_DIR}/fuzz-objects/${rel}.o)
  get_property(objects GLOBAL PROPERTY KORVELL_FUZZ_OBJECTS)
  if(NOT obj IN_LIST objects)
    set_property(GLOBAL APPEND PROPERTY KORVELL_FUZZ_OBJECTS ${obj})
    get_filename_component(dir ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${KORVELL_FUZZ_CXX} ${KORVELL_FUZZ_FLAGS} -I${vos_dir} -I${ixo_dir} -MMD -MF ${obj}.d
              -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${rel} for the fuzzers"
      VERBATIM)
  endif()
  set(${out_var} ${obj} PARENT_SCOPE)
endfunction()

# One libFuzzer program and its test: built from SOURCES, linked with LINK
# (libraries; DEPENDS names the targets among them), run RUNS times on inputs
# up to MAX_LEN bytes from the committed seeds in CORPUS, which are only read.
# New inputs go to WORK in the build folder, emptied at the start of every
# run: no run feeds the next.
function(korvell_fuzzer name)
  cmake_parse_arguments(F "" "TARGET;TEST;WHAT;RUNS;MAX_LEN;WORK;CORPUS" "SOURCES;LINK;DEPENDS" ${ARGN})
  set(binary ${CMAKE_BINARY_DIR}/bin/${name})
  set(objects)
  foreach(src ${F_SOURCES})
    korvell_fuzz_object(${src} obj)
    list(APPEND objects ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${KORVELL_FUZZ_CXX} ${KORVELL_FUZZ_FLAGS} ${objects} ${F_LINK} -o ${binary}
    DEPENDS ${objects} ${F_DEPENDS}
    COMMENT "Linking the ${F_WHAT} fuzzer with ${KORVELL_FUZZ_CXX}"
    VERBATIM)
  add_custom_target(${F_TARGET} ALL DEPENDS ${binary})
  add_test(NAME ${name}.${F_TEST}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run-fuzzer.sh ${CMAKE_BINARY_DIR}/${F_WORK} ${binary}
                   ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${F_CORPUS} -runs=${F_RUNS} -max_len=${F_MAX_LEN})
  set_tests_properties(${name}.${F_TEST} PROPERTIES TIMEOUT 300 LABELS fuzz COST 6)
endfunction()

# Configuration objects and what they need, for the fuzzers that decode them.
set(vos_config_sources
    ${vos_dir}/config/ZOR_ConfigObj.cpp
    ${vos_dir}/config/ZOR_ConfigCodec.cpp
    ${vos_dir}/config/ZOR_Field.cpp
    ${vos_dir}/config/ZOR_FieldList.cpp
    ${vos_dir}/crypto/ZOR_ProtectedFile.cpp
    ${vos_dir}/core/ZOR_SafeFolder.cpp
    ${vos_dir}/core/ZOR_WriteFolder.cpp
    ${vos_dir}/core/ZOR_Report.cpp
    ${vos_dir}/core/ZOR_ReportCapture.cpp
    ${vos_dir}/text/ZOR_StringStor.cpp
    ${vos_dir}/config/ZOR_DataKey.cpp)

korvell_fuzzer(FrameFuzz TARGET frame_fuzz TEST Decoder WHAT frame RUNS 500000 MAX_LEN 8192
  WORK fuzz-corpus CORPUS corpus
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FrameFuzz.cpp
          ${vos_dir}/command/ZOR_FrameCodec.cpp
          ${vos_dir}/command/ZOR_Message.cpp
          ${vos_config_sources}
  LINK -lcrypto)

# The file transport's readers (messages and transfer buffers). The decoders
# are compiled here for coverage; the rest comes from the built libraries,
# so a sanitizer build (whose libraries carry g++'s runtime, which cannot sit
# beside clang's) leaves it out.
if(NOT KORVELL_SANITIZE)
  korvell_fuzzer(RfsFuzz TARGET rfs_fuzz TEST Readers WHAT transport RUNS 200000 MAX_LEN 70000
    WORK rfs-fuzz-corpus CORPUS rfs-corpus
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/RfsFuzz.cpp
            ${ixo_dir}/rfs/ZOR_RfsBuffer.cpp
            ${ixo_dir}/rfs/ZOR_RfsTransport.cpp
    LINK $<TARGET_FILE:ixo> $<TARGET_FILE:vos> -lz
         -Wl,-rpath,$<TARGET_FILE_DIR:ixo>
    DEPENDS ixo vos)
endif()

# The same for the HTTP request and reply parser of libixo.
korvell_fuzzer(HttpFuzz TARGET http_fuzz TEST Parser WHAT "HTTP parser" RUNS 300000 MAX_LEN 4096
  WORK fuzz-corpus-http CORPUS http-corpus
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/HttpFuzz.cpp
          ${ixo_dir}/http/ZOR_HttpParser.cpp
          ${ixo_dir}/http/ZOR_HttpRequest.cpp
          ${ixo_dir}/http/ZOR_HttpPart.cpp
          ${ixo_dir}/http/ZOR_HttpEscape.cpp
          ${ixo_dir}/http/ZOR_HttpClientRequest.cpp
          ${vos_dir}/core/ZOR_Sync.cpp
          ${vos_dir}/text/ZOR_Utf8.cpp
          ${vos_config_sources}
  LINK -lcrypto)

# The same for the FTP client's reply reader.
korvell_fuzzer(FtpReplyFuzz TARGET ftp_reply_fuzz TEST Reader WHAT "FTP reply" RUNS 300000 MAX_LEN 20000
  WORK fuzz-corpus-ftp CORPUS ftp-corpus
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FtpReplyFuzz.cpp
          ${ixo_dir}/ftp/ZOR_FtpReplyReader.cpp)
