# The Windows build: KORA_PLUGINREGDOC.dll, the in-process server of the
# component, and KORA_HOST.dll, the reference host's classes with the
# logging service, the decryption component and a connection, each a real
# COM server with a real IClassFactory and IDispatch. Only the layers those
# need are built, each from the sources of its Linux layer less the files
# that stand for a platform piece Windows has itself (named per layer
# below), plus the files under the layer's win32/ folder.
enable_language(C RC)

# Header-only libraries of the Linux build, reached through a folder of
# their own so that no other Linux header is seen by the cross compiler.
set(KORA_WIN_THIRD_PARTY ${CMAKE_BINARY_DIR}/third_party)
foreach(dir nlohmann spdlog fmt)
  file(MAKE_DIRECTORY ${KORA_WIN_THIRD_PARTY})
  if(NOT EXISTS ${KORA_WIN_THIRD_PARTY}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${KORA_WIN_THIRD_PARTY}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(kora_win_platform INTERFACE)
target_include_directories(kora_win_platform SYSTEM INTERFACE ${KORA_WIN_THIRD_PARTY})
# Unicode Win32 entry points; fmt used by spdlog without a compiled library.
target_compile_definitions(kora_win_platform INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  FMT_HEADER_ONLY _WIN32_WINNT=0x0A00)
# The runtime is linked in, so the DLLs need nothing beside the system's.
target_link_options(kora_win_platform INTERFACE -static -static-libgcc -static-libstdc++)

add_library(kora_warnings INTERFACE)
# GCC 12 reports false -Wrestrict positives inside std::string at -O3
# (GCC bug 105329), as in the Linux build.
target_compile_options(kora_warnings INTERFACE -Wall -Wextra -Werror -Wno-error=restrict)

# kora_layer of the Linux build with two differences: EXCLUDE names the
# files (relative to the layer's folder) that Windows does without, and
# win32/ sources are built here only.
function(kora_layer role name)
  cmake_parse_arguments(L "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/src/${role}/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*_exports\\.cpp$")
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  add_library(kora_${name} STATIC ${sources})
  target_include_directories(kora_${name} PUBLIC src/${role})
  target_link_libraries(kora_${name} PUBLIC kora_win_platform ${L_DEPS} PRIVATE kora_warnings ${L_PRIVATE_DEPS})
endfunction()

set(KORA_SQLITE_SOURCES dialect.cpp functions.cpp handle.cpp read_only.cpp sqlite_backend.cpp values.cpp)
list(TRANSFORM KORA_SQLITE_SOURCES PREPEND sqlite/)

kora_layer(platform automation)
# Classes are found in the Windows registry, libraries loaded by COM.
kora_layer(platform com DEPS kora_automation ole32 oleaut32 uuid
  EXCLUDE loader.cpp registry_file.cpp create_object.cpp)
# The host's connection, late-bound, or ODBC through odbc32; no SQLite.
kora_layer(platform ado DEPS kora_com odbc32 EXCLUDE ${KORA_SQLITE_SOURCES})
kora_layer(platform external DEPS kora_com kora_ado)
kora_layer(platform srvlog DEPS kora_external)
kora_layer(platform qrvcrypt DEPS kora_external)
# HTTP through WinHTTP, hashes and randomness through CNG.
kora_layer(platform wmsws DEPS kora_external winhttp bcrypt
  EXCLUDE transport.cpp connection_pool.cpp answer_stream.cpp call_deadline.cpp crypto_openssl.cpp)
kora_layer(component dal DEPS kora_ado kora_external)
kora_layer(component plugin DEPS kora_dal kora_external)
kora_layer(component batch DEPS kora_plugin)
kora_layer(reference host DEPS kora_ado kora_external EXCLUDE host_library_registration.cpp)
kora_layer(component server DEPS kora_plugin kora_batch kora_srvlog kora_qrvcrypt kora_wmsws
  EXCLUDE registration.cpp builtin_classes.cpp)

# The type library: IDL written from the member tables by the native tool
# kora-typelib-idl (built by the default preset), compiled by widl, embedded
# as the DLL's resource 1. widl finds stdole2.tlb among wine's files.
set(KORA_NATIVE_TOOLS ${CMAKE_SOURCE_DIR}/build/default CACHE PATH "Build folder of the native tools")
set(KORA_STDOLE_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Folder of stdole2.tlb")
find_program(KORA_WIDL NAMES ${KORA_MINGW_PREFIX}-widl widl REQUIRED)
set(KORA_TYPELIB_TOOL ${KORA_NATIVE_TOOLS}/kora-typelib-idl)
set(KORA_IDL ${CMAKE_BINARY_DIR}/KORA_PLUGINREGDOC.idl)
set(KORA_TLB ${CMAKE_BINARY_DIR}/KORA_PLUGINREGDOC.tlb)
set(KORA_TYPELIB_RC ${CMAKE_BINARY_DIR}/KORA_PLUGINREGDOC_typelib.rc)
add_custom_command(OUTPUT ${KORA_IDL} ${CMAKE_BINARY_DIR}/KORA_PLUGINREGDOC.members.txt
  COMMAND ${KORA_TYPELIB_TOOL} --idl ${KORA_IDL}
  COMMAND ${KORA_TYPELIB_TOOL} --listing ${CMAKE_BINARY_DIR}/KORA_PLUGINREGDOC.members.txt
  DEPENDS ${KORA_TYPELIB_TOOL}
  COMMENT "Writing the type library's IDL from the member tables")
add_custom_command(OUTPUT ${KORA_TLB}
  COMMAND ${KORA_WIDL} -m64 -L ${KORA_STDOLE_DIR} -t -o ${KORA_TLB} ${KORA_IDL}
  DEPENDS ${KORA_IDL}
  COMMENT "Compiling the type library")
file(WRITE ${KORA_TYPELIB_RC} "1 TYPELIB \"${KORA_TLB}\"\n")
set_source_files_properties(${KORA_TYPELIB_RC} PROPERTIES OBJECT_DEPENDS ${KORA_TLB})

# The component's in-process server, with its type library as resource 1.
add_library(KORA_PLUGINREGDOC SHARED src/component/server/win32/plugin_exports.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/component/server/win32/KORA_PLUGINREGDOC.def ${KORA_TYPELIB_RC})
target_link_libraries(KORA_PLUGINREGDOC PRIVATE kora_server kora_warnings)
set_target_properties(KORA_PLUGINREGDOC PROPERTIES PREFIX "")

# The reference host's classes, the logging service, the decryption
# component and a connection over ODBC: the servers the component creates by
# ProgID, and the connection a test host hands it.
add_library(KORA_HOST SHARED tools/windows/host_exports.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/KORA_HOST.def)
target_link_libraries(KORA_HOST PRIVATE kora_host kora_srvlog kora_qrvcrypt kora_warnings)
set_target_properties(KORA_HOST PROPERTIES PREFIX "")

# The late-bound client of the wine test: IUnknown and IDispatch only.
add_executable(late_bound_client tests/windows/late_bound_client.c tests/windows/com_client.c
  tests/windows/send_document.c tests/windows/type_library_listing.c)
target_compile_definitions(late_bound_client PRIVATE UNICODE _UNICODE)
target_compile_options(late_bound_client PRIVATE -municode -Wall -Wextra -Werror -Wno-missing-braces)
target_link_options(late_bound_client PRIVATE -municode -static)
target_link_libraries(late_bound_client PRIVATE ole32 oleaut32 uuid)
