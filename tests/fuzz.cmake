# libFuzzer target for the command protocol's frame decoder. It needs clang++
# with -fsanitize=fuzzer, so it is built by calling clang++ directly on the
# few base-layer sources it uses; without such a compiler it is left out.
find_program(KORVELL_FUZZ_CXX NAMES clang++ clang++-14)
if(NOT KORVELL_FUZZ_CXX)
  message(STATUS "Frame fuzzer: no clang++, not built")
  return()
endif()

set(fuzz_probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
file(MAKE_DIRECTORY ${fuzz_probe_dir})
file(WRITE ${fuzz_probe_dir}/probe.cpp
     "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
execute_process(COMMAND ${KORVELL_FUZZ_CXX} -fsanitize=fuzzer ${fuzz_probe_dir}/probe.cpp -o ${fuzz_probe_dir}/probe
                RESULT_VARIABLE fuzz_probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT fuzz_probe_result EQUAL 0)
  message(STATUS "Frame fuzzer: ${KORVELL_FUZZ_CXX} lacks -fsanitize=fuzzer, not built")
  return()
endif()

set(vos_dir ${CMAKE_SOURCE_DIR}/platform/libvos)
set(frame_fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FrameFuzz.cpp
    ${vos_dir}/ZOR_FrameCodec.cpp
    ${vos_dir}/ZOR_Message.cpp
    ${vos_dir}/ZOR_ConfigObj.cpp
    ${vos_dir}/ZOR_ConfigCodec.cpp
    ${vos_dir}/ZOR_Field.cpp
    ${vos_dir}/ZOR_FieldList.cpp
    ${vos_dir}/ZOR_ProtectedFile.cpp
    ${vos_dir}/ZOR_Report.cpp
    ${vos_dir}/ZOR_StringStor.cpp
    ${vos_dir}/ZOR_DataKey.cpp)
file(GLOB vos_headers CONFIGURE_DEPENDS ${vos_dir}/*.h)
set(frame_fuzz_binary ${CMAKE_BINARY_DIR}/bin/FrameFuzz)

add_custom_command(
  OUTPUT ${frame_fuzz_binary}
  COMMAND ${KORVELL_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${vos_dir} ${frame_fuzz_sources} -lcrypto -o ${frame_fuzz_binary}
  DEPENDS ${frame_fuzz_sources} ${vos_headers}
  COMMENT "Building the frame fuzzer with ${KORVELL_FUZZ_CXX}"
  VERBATIM)
add_custom_target(frame_fuzz ALL DEPENDS ${frame_fuzz_binary})

# New inputs go to the build folder; the committed seeds are only read.
set(frame_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-corpus)
file(MAKE_DIRECTORY ${frame_fuzz_work})
add_test(NAME FrameFuzz.Decoder
         COMMAND ${frame_fuzz_binary} -runs=500000 -max_len=8192 ${frame_fuzz_work}
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
set_tests_properties(FrameFuzz.Decoder PROPERTIES TIMEOUT 300)

# The file transport's readers (messages and transfer buffers). The decoders
# are compiled here for coverage; the rest comes from the built libraries,
# so a sanitizer build (whose libraries carry g++'s runtime, which cannot sit
# beside clang's) leaves it out.
if(TARGET ixo AND NOT KORVELL_SANITIZE)
  set(ixo_dir ${CMAKE_SOURCE_DIR}/platform/libixo)
  set(rfs_fuzz_sources
      ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/RfsFuzz.cpp
      ${ixo_dir}/transfer/ZOR_RfsBuffer.cpp
      ${ixo_dir}/transfer/ZOR_RfsTransport.cpp)
  set(rfs_fuzz_binary ${CMAKE_BINARY_DIR}/bin/RfsFuzz)
  add_custom_command(
    OUTPUT ${rfs_fuzz_binary}
    COMMAND ${KORVELL_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${vos_dir} -I${ixo_dir} -I${ixo_dir}/transfer ${rfs_fuzz_sources}
            $<TARGET_FILE:ixo> $<TARGET_FILE:vos> -lz -Wl,-rpath,$<TARGET_FILE_DIR:ixo> -o ${rfs_fuzz_binary}
    DEPENDS ${rfs_fuzz_sources} ixo vos
    COMMENT "Building the transport fuzzer with ${KORVELL_FUZZ_CXX}"
    VERBATIM)
  add_custom_target(rfs_fuzz ALL DEPENDS ${rfs_fuzz_binary})
  set(rfs_fuzz_work ${CMAKE_BINARY_DIR}/rfs-fuzz-corpus)
  file(MAKE_DIRECTORY ${rfs_fuzz_work})
  add_test(NAME RfsFuzz.Readers
           COMMAND ${rfs_fuzz_binary} -runs=200000 -max_len=70000 ${rfs_fuzz_work}
                   ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/rfs-corpus)
  set_tests_properties(RfsFuzz.Readers PROPERTIES TIMEOUT 300)
endif()
# The same for the HTTP request parser of libixo.
set(ixo_http_dir ${CMAKE_SOURCE_DIR}/platform/libixo/http)
set(http_fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/HttpFuzz.cpp
    ${ixo_http_dir}/ZOR_HttpParser.cpp
    ${ixo_http_dir}/ZOR_HttpRequest.cpp
    ${ixo_http_dir}/ZOR_HttpPart.cpp
    ${ixo_http_dir}/ZOR_HttpEscape.cpp
    ${CMAKE_SOURCE_DIR}/platform/libixo/transfer/ZOR_HttpClientRequest.cpp
    ${vos_dir}/ZOR_Sync.cpp
    ${vos_dir}/ZOR_Utf8.cpp
    ${vos_dir}/ZOR_ConfigObj.cpp
    ${vos_dir}/ZOR_ConfigCodec.cpp
    ${vos_dir}/ZOR_Field.cpp
    ${vos_dir}/ZOR_FieldList.cpp
    ${vos_dir}/ZOR_ProtectedFile.cpp
    ${vos_dir}/ZOR_Report.cpp
    ${vos_dir}/ZOR_StringStor.cpp
    ${vos_dir}/ZOR_DataKey.cpp)
set(http_fuzz_binary ${CMAKE_BINARY_DIR}/bin/HttpFuzz)
add_custom_command(
  OUTPUT ${http_fuzz_binary}
  COMMAND ${KORVELL_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${vos_dir} -I${ixo_http_dir} -I${CMAKE_SOURCE_DIR}/platform/libixo/transfer ${http_fuzz_sources} -lcrypto
          -o ${http_fuzz_binary}
  DEPENDS ${http_fuzz_sources} ${vos_headers}
  COMMENT "Building the HTTP parser fuzzer with ${KORVELL_FUZZ_CXX}"
  VERBATIM)
add_custom_target(http_fuzz ALL DEPENDS ${http_fuzz_binary})
set(http_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-corpus-http)
file(MAKE_DIRECTORY ${http_fuzz_work})
add_test(NAME HttpFuzz.Parser
         COMMAND ${http_fuzz_binary} -runs=300000 -max_len=4096 ${http_fuzz_work}
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/http-corpus)
set_tests_properties(HttpFuzz.Parser PROPERTIES TIMEOUT 300)
# The same for the FTP client's reply reader.
set(ftp_fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FtpReplyFuzz.cpp
    ${CMAKE_SOURCE_DIR}/platform/libixo/transfer/ZOR_FtpReplyReader.cpp)
set(ftp_fuzz_binary ${CMAKE_BINARY_DIR}/bin/FtpReplyFuzz)
add_custom_command(
  OUTPUT ${ftp_fuzz_binary}
  COMMAND ${KORVELL_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}/platform/libixo/transfer ${ftp_fuzz_sources}
          -o ${ftp_fuzz_binary}
  DEPENDS ${ftp_fuzz_sources} ${CMAKE_SOURCE_DIR}/platform/libixo/transfer/ZOR_FtpReplyReader.h
  COMMENT "Building the FTP reply fuzzer with ${KORVELL_FUZZ_CXX}"
  VERBATIM)
add_custom_target(ftp_reply_fuzz ALL DEPENDS ${ftp_fuzz_binary})
set(ftp_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-corpus-ftp)
file(MAKE_DIRECTORY ${ftp_fuzz_work})
add_test(NAME FtpReplyFuzz.Reader
         COMMAND ${ftp_fuzz_binary} -runs=300000 -max_len=20000 ${ftp_fuzz_work}
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ftp-corpus)
set_tests_properties(FtpReplyFuzz.Reader PROPERTIES TIMEOUT 300)
