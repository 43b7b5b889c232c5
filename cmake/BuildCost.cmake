# What makes a build from scratch cheap: how much debug information, which linker, precompiled
# headers and unity builds. Each is a cache option, so a developer can set it per build folder.

# Full debug information for a developer's build; line tables only (enough for backtraces,
# profiles and sanitizer reports with file and line) where a build is made to be tested and
# thrown away: that halves what the compiler writes and the linker reads.
set(HALVENOR_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE HALVENOR_DEBUG_INFO PROPERTY STRINGS full lines none)
if(HALVENOR_DEBUG_INFO STREQUAL "lines")
  set(halvenor_debug_flag -g1)
elseif(HALVENOR_DEBUG_INFO STREQUAL "none")
  set(halvenor_debug_flag -g0)
elseif(HALVENOR_DEBUG_INFO STREQUAL "full")
  set(halvenor_debug_flag -g)
else()
  message(FATAL_ERROR "HALVENOR_DEBUG_INFO is full, lines or none, not \"${HALVENOR_DEBUG_INFO}\"")
endif()
foreach(config RELWITHDEBINFO DEBUG)
  string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " flags "${CMAKE_CXX_FLAGS_${config}}")
  set(CMAKE_CXX_FLAGS_${config} "${flags} ${halvenor_debug_flag}")
endforeach()

# mold links the large test programs several times faster than the system's ld; lld next.
set(HALVENOR_LINKER auto CACHE STRING "Linker: auto (mold, else lld, else the default), mold, lld or default")
if(HALVENOR_LINKER STREQUAL "auto")
  find_program(HALVENOR_MOLD mold)
  find_program(HALVENOR_LLD ld.lld)
  if(HALVENOR_MOLD)
    set(halvenor_linker mold)
  elseif(HALVENOR_LLD)
    set(halvenor_linker lld)
  endif()
elseif(NOT HALVENOR_LINKER STREQUAL "default")
  set(halvenor_linker ${HALVENOR_LINKER})
endif()
if(halvenor_linker)
  add_link_options(-fuse-ld=${halvenor_linker})
endif()

# Unity builds compile a layer's sources a few files at a time in one unit, so each header is
# parsed once per batch rather than once per file. Every source must then keep its own names:
# file-local helpers go in a namespace named after the file or carry a distinct name.
option(HALVENOR_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${HALVENOR_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
# Test files share their fixtures, matchers and templates far more than the program's files do,
# and each batch compiles those again: four times larger batches save up to a third of a test
# program's compile, where the program's own files, optimised harder, save next to nothing. A
# developer changing one test file again and again may want fewer per batch in their build.
set(HALVENOR_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Test sources compiled together in one unit of a unity build")

# ccache caches compiles that use a precompiled header only when told that the header's
# macros and time stamps may be trusted. In depend mode it takes a file's headers from the
# compiler's own dependency list rather than running the preprocessor first, which a miss (every
# file of a fresh build) would pay for on top of the compile.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
endif()

# The headers nearly every file of a layer includes, parsed once per kind of target.
set(halvenor_pch_layers
  <algorithm> <functional> <memory> <optional> <expected> <utility> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QStringView> <QUrl> <QUuid>
  <QApplication> <QColor> <QEvent> <QFont> <QFontMetricsF> <QHBoxLayout> <QKeyEvent> <QLabel>
  <QMenu> <QMouseEvent> <QPainter> <QTimer> <QVBoxLayout> <QWidget>)
set(halvenor_pch_tests ${halvenor_pch_layers} <gtest/gtest.h> <QSignalSpy> <QTest>)

option(HALVENOR_PRECOMPILED_HEADERS "Precompile the headers each layer shares" ON)
# kind: layers or tests; `base` is what the headers are compiled against
# (libraries and options that every target of the kind has). One small target per kind
# compiles the header and every target of the kind takes its result. GCC takes a precompiled
# header only where every macro defined when it was made is defined alike, so that target has
# no definitions of its own; a target's own ones do not matter, as the headers never use them.
function(halvenor_precompile target kind)
  if(NOT HALVENOR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(owner halvenor_pch_${kind})
  if(NOT TARGET ${owner})
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp)
    file(WRITE ${anchor} "// Only here so that the precompiled header has a target to be made in.\n")
    add_library(${owner} OBJECT ${anchor})
    target_link_libraries(${owner} PRIVATE ${ARGN})
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
      target_compile_options(${owner} PRIVATE ${options})
    endif()
    target_precompile_headers(${owner} PRIVATE ${halvenor_pch_${kind}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
