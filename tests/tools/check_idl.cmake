# Compiles include/imageutility/imageutility.idl with widl and checks that the
# generated header declares the same methods as the public header, in the
# same vtable order, with the same return and parameter types. Then checks
# that the generated header compiles for Windows, as C++ and as C.
#
#   cmake -DWIDL=... -DIDL=... -DHEADER=... -DWORK=... [-DCXX=...] [-DCC=...] -P check_idl.cmake
# With -DSWAP_FIRST_METHODS=ON it checks a copy of the IDL with two methods
# swapped, and must fail.
foreach(var WIDL IDL HEADER WORK)
  if(NOT ${var})
    message(FATAL_ERROR "check_idl: ${var} is not set")
  endif()
endforeach()

# The standard imports (unknwn.idl and what it imports) come with the IDL compiler's headers.
find_path(IDL_IMPORTS unknwn.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          /usr/share/mingw-w64/include /usr/x86_64-w64-mingw32/include /usr/i686-w64-mingw32/include NO_DEFAULT_PATH)
if(NOT IDL_IMPORTS)
  message(FATAL_ERROR "check_idl: unknwn.idl not found (install libwine-dev)")
endif()

file(MAKE_DIRECTORY ${WORK})
if(SWAP_FIRST_METHODS)
  # Self-test: an IDL whose first two methods trade places must be caught.
  file(READ ${IDL} text)
  string(REGEX MATCH "    HBITMAP CreateDibBitmap\\([^;]*;\n" first "${text}")
  string(REGEX MATCH "    HRESULT DeleteDibBitmap\\([^;]*;\n" second "${text}")
  if(NOT first OR NOT second)
    message(FATAL_ERROR "check_idl: cannot find the first two methods to swap")
  endif()
  string(REPLACE "${first}${second}" "${second}${first}" text "${text}")
  set(IDL ${WORK}/swapped.idl)
  file(WRITE ${IDL} "${text}")
endif()
set(generated ${WORK}/imageutility_idl.h)
execute_process(COMMAND ${WIDL} -I${IDL_IMPORTS} -h -o ${generated} ${IDL} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_idl: widl failed on ${IDL}:\n${err}")
endif()

# Lists the methods of `interface` in `file` as "Name|ret|type,type,..."
# entries. `call` is the calling-convention macro that stands before names.
function(read_methods file interface call out)
  file(READ ${file} text)
  string(REPLACE ";" "@" text "${text}")  # CMake lists split at semicolons
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REGEX MATCH "${interface} : public IUnknown {[^}]*}" body "${text}")
  if(NOT body)
    message(FATAL_ERROR "check_idl: no C++ declaration of ${interface} in ${file}")
  endif()
  string(REGEX MATCHALL "virtual [^@]*= 0@" decls "${body}")
  set(methods)
  foreach(decl IN LISTS decls)
    string(REGEX MATCH "^virtual (.*) ${call} ([A-Za-z0-9_]+) ?\\((.*)\\) = 0@$" ok "${decl}")
    if(NOT ok)
      message(FATAL_ERROR "check_idl: cannot read '${decl}' in ${file}")
    endif()
    set(ret "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(args "${CMAKE_MATCH_3}")
    string(REGEX REPLACE " ?\\* ?" "*" ret "${ret}")
    string(STRIP "${args}" args)
    set(types)
    if(NOT args STREQUAL "")
      string(REPLACE "," ";" params "${args}")
      foreach(param IN LISTS params)
        string(STRIP "${param}" param)
        # Drop the parameter name, keep the type with '*' written tight.
        string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]*$" "" type "${param}")
        string(REGEX REPLACE " ?\\* ?" "*" type "${type}")
        string(STRIP "${type}" type)
        list(APPEND types "${type}")
      endforeach()
    endif()
    list(LENGTH types arity)
    string(REPLACE ";" "," types "${types}")
    list(APPEND methods "${name}|${ret}|${arity}|${types}")
  endforeach()
  set(${out} "${methods}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(interface IImageUtility IImageBounds IImageFiles)
  read_methods(${HEADER} ${interface} IMAGEUTILITY_CALL expected)
  read_methods(${generated} ${interface} STDMETHODCALLTYPE actual)
  list(LENGTH expected n_expected)
  list(LENGTH actual n_actual)
  if(NOT n_expected EQUAL n_actual)
    message(SEND_ERROR "${interface}: the public header has ${n_expected} methods, the IDL ${n_actual}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(slot 3)  # after QueryInterface, AddRef, Release
  foreach(e a IN ZIP_LISTS expected actual)
    if(NOT "${e}" STREQUAL "${a}")
      message(SEND_ERROR "${interface} vtable slot ${slot}:\n  public header: ${e}\n  IDL:           ${a}")
      math(EXPR failures "${failures} + 1")
    endif()
    math(EXPR slot "${slot} + 1")
  endforeach()
  message(STATUS "${interface}: ${n_expected} methods compared")
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "check_idl: the IDL and the public header differ in ${failures} places")
endif()

# The generated header must be usable by Windows hosts in either language.
file(WRITE ${WORK}/use_idl.cpp "#include <windows.h>\n#include \"imageutility_idl.h\"\n"
     "int main() { IImageUtility* u = nullptr; return u ? (int)u->AddRef() : (int)sizeof(DibImage); }\n")
file(WRITE ${WORK}/use_idl.c "#define COBJMACROS\n#include <windows.h>\n#include \"imageutility_idl.h\"\n"
     "int main(void) { IImageUtility* u = 0; return u ? (int)IImageUtility_AddRef(u) : (int)sizeof(DibImage); }\n")
foreach(pair "CXX|use_idl.cpp" "CC|use_idl.c")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 compiler_var)
  list(GET pair 1 source)
  if(${compiler_var})
    execute_process(COMMAND ${${compiler_var}} -fsyntax-only -Wall -Werror -I${WORK} ${WORK}/${source}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "check_idl: the generated header does not compile (${source}):\n${err}")
    endif()
  endif()
endforeach()
message(STATUS "check_idl: the IDL matches the public header")
