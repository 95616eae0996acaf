# Run at every build (cmake -P): writes OUT, the source behind
# platform/BuildInfo.h, with the checkout's commit count and last commit
# date. The file is replaced only when they change, so a build of the same
# commit compiles nothing again.
set(number 0)
set(date "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-list --count HEAD
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(number ${count})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} log -1 --format=%cd --date=format:%m-%d-%Y
                    OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND day MATCHES "^[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]$")
      set(date ${day})
    endif()
  endif()
endif()
file(WRITE ${OUT}.new "// Written at build time by cmake/BuildInfo.cmake.\n#include \"platform/BuildInfo.h\"\n\nnamespace hx {\n\nconst char* BuildNumberText() { return \"${number}\"; }\nconst char* BuildDateText() { return \"${date}\"; }\n\n}  // namespace hx\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
