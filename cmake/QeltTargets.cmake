# One library per area folder, so the tree shows the architecture and an area
# builds and tests on its own.

# Areas live in wings (<Tree>/<wing>/<Area>, scripts/wings.txt) or at the top of their tree;
# every wing folder is an include root beside the tree's own, so "Area/File.h" reads the same
# in both layouts.
file(STRINGS "${CMAKE_SOURCE_DIR}/scripts/wings.txt" qelt_wing_lines REGEX "^wing ")
set(QELT_WINGS)
foreach(line IN LISTS qelt_wing_lines)
  string(REGEX REPLACE "^wing +([a-z]+).*" "\\1" wing "${line}")
  list(APPEND QELT_WINGS "${wing}")
endforeach()

# qelt_folder(<var> <Tree> <Name>): the folder <Tree>/<Name> or <Tree>/<wing>/<Name>, empty if none.
function(qelt_folder var tree name)
  set(found "")
  if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${tree}/${name}")
    set(found "${CMAKE_SOURCE_DIR}/${tree}/${name}")
  endif()
  foreach(wing IN LISTS QELT_WINGS)
    if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${tree}/${wing}/${name}")
      if(found)
        message(FATAL_ERROR "${tree}/${name} is in two places: ${found} and ${tree}/${wing}/${name}")
      endif()
      set(found "${CMAKE_SOURCE_DIR}/${tree}/${wing}/${name}")
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# qelt_include_roots(<var> <Tree>): the tree's folder and its wing folders that exist.
function(qelt_include_roots var tree)
  set(roots "${CMAKE_SOURCE_DIR}/${tree}")
  foreach(wing IN LISTS QELT_WINGS)
    if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${tree}/${wing}")
      list(APPEND roots "${CMAKE_SOURCE_DIR}/${tree}/${wing}")
    endif()
  endforeach()
  set(${var} "${roots}" PARENT_SCOPE)
endfunction()

set(QELT_PCH_HEADERS
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QObject>
  <QtCore/QDateTime> <QtCore/QTimeZone> <QtCore/QDebug>
  <optional> <variant> <vector> <memory> <functional> <mutex> <string> <cstdint>)

# Test code builds with warnings as errors; the library code keeps warnings as warnings.
set(QELT_TEST_COMPILE_OPTIONS -Werror)

# The precompiled headers are built once and reused by every target: one copy per
# target cost about a third of a clean build. A target may use a header only if
# it was built with the same flags; GCC then silently parses the text instead,
# so an unusable one is an error rather than a slow build.
add_compile_options(-Werror=invalid-pch)
set(QELT_PCH_SOURCE "${CMAKE_BINARY_DIR}/QeltPrecompiled.cpp")
file(CONFIGURE OUTPUT "${QELT_PCH_SOURCE}" CONTENT "// Only carries the shared precompiled header.\n")

# For the area libraries and the programs.
add_library(QeltPrecompiled OBJECT "${QELT_PCH_SOURCE}")
target_link_libraries(QeltPrecompiled PRIVATE Qt6::Core)
target_precompile_headers(QeltPrecompiled PRIVATE ${QELT_PCH_HEADERS})

# For the test programs and their support libraries, with GoogleTest.
add_library(QeltPrecompiledTests OBJECT "${QELT_PCH_SOURCE}")
target_link_libraries(QeltPrecompiledTests PRIVATE Qt6::Core GTest::gtest)
target_compile_options(QeltPrecompiledTests PRIVATE ${QELT_TEST_COMPILE_OPTIONS})
target_precompile_headers(QeltPrecompiledTests PRIVATE ${QELT_PCH_HEADERS} <gtest/gtest.h>)

# qelt_test_code(<target>): warnings as errors and the tests' shared precompiled header.
function(qelt_test_code target)
  target_compile_options(${target} PRIVATE ${QELT_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM QeltPrecompiledTests)
endfunction()

# The sanitized build links each area once, as a shared library: archived, its instrumented
# objects were copied into every test program, and the view tests alone took 43 GB.
if(QELT_SANITIZE)
  set(QELT_AREA_LIBRARY_TYPE SHARED)
else()
  set(QELT_AREA_LIBRARY_TYPE STATIC)
endif()

# qelt_area(<Prefix> <Area> [SERVICE] [MODULE_OBJECTS] [DEPENDS area...] [CORE area...] [LIBS lib...])
# Builds <Prefix>/[<wing>/]<Area>/*.cpp into the static library <Prefix><Area> (shared when
# sanitized; an interface library when the area has headers only). CORE links the named
# areas of the core (an app area that may use only those); SERVICE marks an app
# area that is no view, for scripts/check-areas.sh. MODULE_OBJECTS: the sources
# compile once, as a loadable module wants them (symbols hidden, inline statics weak
# rather than unique, so with a precompiled header of their own made with those flags),
# into the object library <Prefix><Area>Objects; the static library archives those same
# objects for the programs and tests, and the module links the object library to hold
# them all.
function(qelt_area prefix area)
  cmake_parse_arguments(A "SERVICE;MODULE_OBJECTS" "" "DEPENDS;CORE;LIBS" ${ARGN})
  qelt_folder(dir ${prefix} ${area})
  if(NOT dir)
    message(FATAL_ERROR "qelt_area: no folder ${prefix}/${area}, nor in a wing of scripts/wings.txt")
  endif()
  qelt_include_roots(roots ${prefix})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  set(target "${prefix}${area}")
  set(deps)
  foreach(d IN LISTS A_DEPENDS)
    list(APPEND deps "${prefix}${d}")
  endforeach()
  foreach(c IN LISTS A_CORE)
    list(APPEND deps "QeltCore${c}")
  endforeach()
  if(sources AND A_MODULE_OBJECTS)
    add_library(${target}Objects OBJECT ${sources} ${headers})
    target_include_directories(${target}Objects PUBLIC ${roots})
    target_link_libraries(${target}Objects PUBLIC ${deps} ${A_LIBS} Qt6::Core)
    target_compile_options(${target}Objects PRIVATE -fno-gnu-unique)
    set_target_properties(${target}Objects PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
    target_precompile_headers(${target}Objects PRIVATE ${QELT_PCH_HEADERS})
    # Its moc output is the object library's; nothing of its own to compile.
    add_library(${target} STATIC)
    target_link_libraries(${target} PUBLIC ${target}Objects)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF LINKER_LANGUAGE CXX)
  elseif(sources)
    add_library(${target} ${QELT_AREA_LIBRARY_TYPE} ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${roots})
    target_link_libraries(${target} PUBLIC ${deps} ${A_LIBS} Qt6::Core)
    target_precompile_headers(${target} REUSE_FROM QeltPrecompiled)
  else()
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${roots})
    target_link_libraries(${target} INTERFACE ${deps} ${A_LIBS} Qt6::Core)
  endif()
  set_property(GLOBAL APPEND PROPERTY "QELT_AREAS_${prefix}" ${target})
endfunction()

# qelt_tests(<Dir> <Area> LINK targets... [GUI])
# Every <Dir>/[<wing>/]<Area>/*.cpp becomes one test program; each test case runs as its own ctest test.
function(qelt_tests dir area)
  cmake_parse_arguments(T "GUI" "" "LINK" ${ARGN})
  qelt_folder(folder ${dir} ${area})
  if(NOT folder)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target "${dir}${area}")
  add_executable(${target} ${sources})
  if(T_GUI)
    target_link_libraries(${target} PRIVATE QeltTestMainGui)
  else()
    target_link_libraries(${target} PRIVATE QeltTestMain)
  endif()
  target_link_libraries(${target} PRIVATE ${T_LINK} QeltTestSupport GTest::gtest GTest::gmock)
  qelt_test_code(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# qelt_benchmarks(<Area> LINK targets...): <folder>/[<wing>/]<Area>/*.cpp as one program named
# <folder><Area>, where <folder> is QeltCoreBenchmarks or QeltMacBenchmarks; not run by ctest.
function(qelt_benchmarks area)
  cmake_parse_arguments(B "" "" "LINK" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  qelt_folder(dir ${folder} ${area})
  if(NOT dir)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}${area} ${sources})
  target_link_libraries(${folder}${area} PRIVATE ${B_LINK} benchmark::benchmark_main)
endfunction()
