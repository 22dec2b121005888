# Makes a small ICU data package from the data archive libicudata.a: the
# package is the .rodata of its one object; icupkg removes every item but
# the alias table (cnvalias.icu), the converters the program opens, and the
# line break rules with the dictionaries of Thai, Lao, Khmer and Burmese the
# layout breaks lines with.
#
# The converters are those behind the encodings charset.cpp hands to ICU
# (ucnv_getName of each), the base table one of them extends, and the JIS
# table ISO-2022-JP may load. UTF-8, UTF-16 and ISO-2022 itself are
# algorithmic and need no table. icupkg refuses a package whose items miss a
# base table, and the tablet test decodes every encoding under emulation and
# compares with the desktop build, so a name that changes with a new ICU
# shows at once.
cmake_minimum_required(VERSION 3.25)
set(keep
  cnvalias.icu
  ibm-866_P100-1995 ibm-912_P100-1995 ibm-913_P100-2000 ibm-914_P100-1995 ibm-915_P100-1995
  ibm-1089_P100-1995 ibm-9005_X110-2007 ibm-5012_P100-1999 iso-8859_10-1998 ibm-921_P100-1995
  iso-8859_14-1998 ibm-923_P100-1998 ibm-878_P100-1996 macos-0_2-10.2 windows-874-2000
  ibm-5346_P100-1998 ibm-5347_P100-1998 ibm-5349_P100-1998 ibm-5350_P100-1998
  ibm-9447_P100-2002 ibm-9448_X100-2005 ibm-9449_P100-2002 ibm-5354_P100-1998 macos-7_3-10.2
  gb18030 ibm-1375_P100-2008 euc-jp-2007 ibm-943_P15A-2003 windows-949-2000 jisx-212
  ibm-1363_P11B-1998)  # the base table windows-949-2000 extends
# The line breaker's items. The break table (root.res) also names the other
# iterators' rules and the dictionaries of other scripts, which the program
# never opens: this part is cut without icupkg's check of what items need.
set(breaks brkitr/res_index.res brkitr/root.res brkitr/line.brk
  brkitr/thaidict.dict brkitr/laodict.dict brkitr/khmerdict.dict brkitr/burmesedict.dict)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AR} x ${ARCHIVE} WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB objects ${WORK}/*.o)
list(LENGTH objects count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one object in ${ARCHIVE}, found: ${objects}")
endif()
set(full ${WORK}/icudt${MAJOR}l.dat)
execute_process(COMMAND ${OBJCOPY} -O binary -j .rodata ${objects} ${full} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ICUPKG} -l ${full} OUTPUT_VARIABLE items COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" items "${items}")
set(remove "")
set(removeAll "")  # the breaker's items too, for the checked package
set(kept 0)
foreach(item IN LISTS items)
  if(item STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "\\.cnv$" "" name "${item}")
  if(name IN_LIST keep OR name IN_LIST breaks)
    math(EXPR kept "${kept} + 1")
  else()
    string(APPEND remove "${item}\n")
  endif()
  if(NOT name IN_LIST keep)
    string(APPEND removeAll "${item}\n")
  endif()
endforeach()
list(LENGTH keep wanted)
list(LENGTH breaks wantedBreaks)
math(EXPR wanted "${wanted} + ${wantedBreaks}")
if(NOT kept EQUAL wanted)
  message(FATAL_ERROR "${ARCHIVE} holds ${kept} of the ${wanted} items wanted: ${keep} ${breaks}")
endif()
file(WRITE ${WORK}/remove.txt "${remove}")
file(WRITE ${WORK}/remove-all.txt "${removeAll}")
get_filename_component(outDir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${outDir})
# The converters alone, with every dependency checked; then the package.
execute_process(COMMAND ${ICUPKG} -r ${WORK}/remove-all.txt ${full} ${WORK}/checked.dat
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ICUPKG} --ignore-deps -r ${WORK}/remove.txt ${full} ${OUT}
  COMMAND_ERROR_IS_FATAL ANY)
