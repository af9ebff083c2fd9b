# Fails the build when a COM entry point of DLL is exported decorated
# (DllGetClassObject@12) or missing. Run with -DDLL=path.
find_program(OBJDUMP NAMES i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump objdump)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
foreach(name DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer)
  if(NOT table MATCHES "\\] ${name}\n")
    message(FATAL_ERROR "${DLL}: ${name} is not exported by its plain name")
  endif()
endforeach()
