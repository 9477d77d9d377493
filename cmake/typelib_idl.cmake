# Writes the public IDL wrapped in the library block the type library is made
# from: the block opens after the imports and closes at the end, so whatever
# the IDL declares goes into the library.
#   cmake -DIDL=<imageutility.idl> -DOUT=<file> -P typelib_idl.cmake
# The library identifier is LIBID_ImageUtilityLibrary of the public header.
file(READ ${IDL} text)
set(import "import \"unknwn.idl\";\n")
string(FIND "${text}" "${import}" at)
if(at LESS 0)
  message(FATAL_ERROR "typelib_idl: no '${import}' in ${IDL}")
endif()
string(LENGTH "${import}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${text}" 0 ${at} head)
string(SUBSTRING "${text}" ${at} -1 body)
file(WRITE ${OUT} "${head}
[
    uuid(D3BB6FC4-79DB-4E81-8E50-9A01142AB518),
    version(1.0),
    helpstring(\"Orvane Image Utility 1.0 Type Library\")
]
library ImageUtilityLibrary
{
importlib(\"stdole2.tlb\");
${body}
}
")
