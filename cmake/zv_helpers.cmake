# Helpers for the test tiers.
#
# zv_native_test(name SOURCES ...)       GoogleTest on Linux against zvcore (ASan/UBSan when ZV_SANITIZE).
# zv_tsan_test(name SOURCES ...)         GoogleTest on Linux, ThreadSanitizer instead of ASan/UBSan when
#     ZV_SANITIZE. Not linked against zvcore (built with ASan): SOURCES name the code under test too.
# zv_wine_test(name SOURCES ... [PRINTER 127.0.0.N] [LIBS ...] [STANDALONE] [STANDIN] [CLAIMS_PRINTER] [INTERNALS])
#     STANDALONE: not linked against svcobj.dll (the test loads it itself).
#     INTERNALS: linked with the Windows layer and the core statically.
#     STANDIN: goes through the stand-in Control Objects (registered by the COM_REGISTERED fixture).
#     CLAIMS_PRINTER: claims a printer; such tests take turns (they share the log file).
#     GoogleTest cross-built for Windows and run by ctest under Wine. With PRINTER the
#     virtual printer is started on that loopback address for the test's duration and
#     the test sees ZV_PRINTER_ADDR (and ZV_PRINTER_CONTROL, host:port of its control channel).
#     PRINTER2 127.0.0.M: a second virtual printer, started first, at ZV_PRINTER2_ADDR; a
#     ZV_PRINTER_PTY of the test's environment is its serial line.

set(ZV_VPRINTER "${CMAKE_SOURCE_DIR}/build/native/tools/vprinter/vprinter" CACHE FILEPATH
    "Native virtual printer used by the Windows tests")

function(zv_native_test name)
  if(WIN32 OR NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zvcore GTest::gtest GTest::gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

function(zv_tsan_test name)
  if(WIN32 OR NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${T_LIBS})
  if(ZV_SANITIZE)
    set_target_properties(${name} PROPERTIES ZV_TSAN ON)
    target_compile_options(${name} PRIVATE -fsanitize=thread)
    target_link_options(${name} PRIVATE -fsanitize=thread)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endfunction()

if(WIN32 AND ZV_TESTS AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

function(zv_wine_test name)
  if(NOT WIN32 OR NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "STANDALONE;STANDIN;CLAIMS_PRINTER;INTERNALS" "PRINTER;PRINTER2" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Against svcobj.dll's exports, as an application would; LIBS may add zvcore
  # for tests that need the core's internals linked in.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # INTERNALS: tests of the Windows layer's insides, which the DLL does not
  # export, link it and the core statically instead.
  if(T_INTERNALS)
    target_link_libraries(${name} PRIVATE zvwin zvcore)
    target_compile_definitions(${name} PRIVATE ZV_STATIC_CORE)
  elseif(NOT T_STANDALONE)
    target_link_libraries(${name} PRIVATE svcobj)
  endif()
  target_link_libraries(${name} PRIVATE gtest gmock gtest_main ${T_LIBS} ${ZV_STATIC_LINK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(${name} svcobj_copy)
  if(T_PRINTER AND T_PRINTER2)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/with-vprinter.sh ${T_PRINTER2} ${ZV_VPRINTER}
              env -u ZV_PRINTER_PTY ZV_PRINTER2_ADDR=${T_PRINTER2}
              ${CMAKE_SOURCE_DIR}/tests/with-vprinter.sh ${T_PRINTER} ${ZV_VPRINTER}
              ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:${name}>)
  elseif(T_PRINTER)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/with-vprinter.sh ${T_PRINTER} ${ZV_VPRINTER}
              ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  # STANDIN: drives our service objects through the stand-in Control Objects,
  # registered by the COM_REGISTERED fixture.
  if(T_STANDIN)
    target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/generated/tools/standin_co)
    target_link_libraries(${name} PRIVATE ole32 oleaut32 uuid)
    add_dependencies(${name} standin_co)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED COM_REGISTERED)
  endif()
  # CLAIMS_PRINTER: tests that claim a printer take turns (the claim is one
  # per logical device, but they share the prefix's log file).
  if(T_CLAIMS_PRINTER)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK printer_claim)
  endif()
endfunction()

# zv_dialog_tests(PROGRAM TEST PREFIX SHOTS ENV RUNS run...)
#     The dialog tier: the dialog test program TEST drives PROGRAM under Wine
#     on a private Xvfb display, with a virtual printer of its own, once per
#     run "name;dpi;address;gtest filter;LANG" (LANG empty: the machine's).
#     Each dpi has its own Wine prefix ${CMAKE_BINARY_DIR}/PREFIX-<dpi>; runs
#     that share one take turns. Screenshots go to
#     ${CMAKE_BINARY_DIR}/screenshots/SHOTS-<percent>. ENV: more environment
#     entries, where @PREFIX@ stands for the run's prefix.
function(zv_dialog_tests)
  cmake_parse_arguments(D "" "PROGRAM;TEST;PREFIX;SHOTS" "ENV;RUNS" ${ARGN})
  foreach(run ${D_RUNS})
    string(REPLACE "," ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 dpi)
    list(GET run 2 address)
    list(GET run 3 filter)
    list(LENGTH run fields)
    set(lang "")
    if(fields GREATER 4)
      list(GET run 4 lang)
    endif()
    set(percent ${name})
    if(lang)
      set(percent 100)
    endif()
    set(prefix ${CMAKE_BINARY_DIR}/${D_PREFIX}-${dpi})
    set(shots ${CMAKE_BINARY_DIR}/screenshots/${D_SHOTS}-${percent})
    set(environment "ZV_SHOTS=${shots}")
    foreach(entry ${D_ENV})
      string(REPLACE "@PREFIX@" "${prefix}" entry "${entry}")
      list(APPEND environment "${entry}")
    endforeach()
    if(lang)
      list(APPEND environment "LANG=${lang}" "LC_ALL=${lang}")
    endif()
    add_test(NAME ${D_PROGRAM}_dialogs_${name}
      COMMAND ${CMAKE_SOURCE_DIR}/cfgtool/tests/with-dialog-display.sh ${prefix} ${dpi} ${shots}
              ${CMAKE_SOURCE_DIR}/tests/with-vprinter.sh ${address} ${ZV_VPRINTER}
              ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:${D_TEST}> --gtest_filter=${filter})
    set_tests_properties(${D_PROGRAM}_dialogs_${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "${environment}" RESOURCE_LOCK ${D_PROGRAM}_dialogs_prefix_${dpi})
  endforeach()
endfunction()

# zv_widl(target IDL NAME): compiles IDL with widl at build time into
# ${CMAKE_BINARY_DIR}/generated/<dir of IDL>/NAME_h.h and NAME.tlb for the
# target's architecture, adds the header folder to the target's include path
# (include "<dir>/NAME_h.h" from the repository root) and lets resource files
# that name "NAME.tlb" find it.
find_program(ZV_WIDL NAMES widl-stable widl)
function(zv_widl target idl name)
  if(NOT ZV_WIDL)
    message(FATAL_ERROR "widl not found (Debian package wine64-tools)")
  endif()
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(out_dir ${CMAKE_BINARY_DIR}/generated/${rel_dir})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(bits -m64)
    set(stdole /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  else()
    set(bits -m32)
    set(stdole /usr/lib/x86_64-linux-gnu/wine/i386-windows)
    if(NOT EXISTS ${stdole}/stdole2.tlb)
      set(stdole /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
    endif()
  endif()
  add_custom_command(
    OUTPUT ${out_dir}/${name}_h.h ${out_dir}/${name}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${ZV_WIDL} ${bits} -L ${stdole} -I ${CMAKE_CURRENT_SOURCE_DIR}
            -h -H ${out_dir}/${name}_h.h -t -T ${out_dir}/${name}.tlb ${idl_abs}
    DEPENDS ${idl_abs}
    COMMENT "widl ${name}.idl"
    VERBATIM)
  add_custom_target(${target}_${name}_idl DEPENDS ${out_dir}/${name}_h.h ${out_dir}/${name}.tlb)
  add_dependencies(${target} ${target}_${name}_idl)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated ${out_dir})
endfunction()
