# One library per area folder, so the tree shows the architecture and an area
# builds and tests on its own.

set(QELT_PCH_HEADERS
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QObject>
  <QtCore/QDateTime> <QtCore/QTimeZone> <QtCore/QDebug>
  <optional> <variant> <vector> <memory> <functional> <mutex> <string> <cstdint>)

# qelt_area(<Prefix> <Area> [DEPENDS area...] [LIBS lib...])
# Builds <Prefix>/<Area>/*.cpp into the static library <Prefix><Area>
# (an interface library when the area has headers only).
function(qelt_area prefix area)
  cmake_parse_arguments(A "" "" "DEPENDS;LIBS" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/${prefix}/${area}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  set(target "${prefix}${area}")
  set(deps)
  foreach(d IN LISTS A_DEPENDS)
    list(APPEND deps "${prefix}${d}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/${prefix}")
    target_link_libraries(${target} PUBLIC ${deps} ${A_LIBS} Qt6::Core)
    target_precompile_headers(${target} PRIVATE ${QELT_PCH_HEADERS})
  else()
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/${prefix}")
    target_link_libraries(${target} INTERFACE ${deps} ${A_LIBS} Qt6::Core)
  endif()
  set_property(GLOBAL APPEND PROPERTY "QELT_AREAS_${prefix}" ${target})
endfunction()

# qelt_tests(<Dir> <Area> LINK targets... [GUI])
# Every <Dir>/<Area>/*.cpp becomes one test program; each test case runs as its own ctest test.
function(qelt_tests dir area)
  cmake_parse_arguments(T "GUI" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/${area}/*.cpp")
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
  target_precompile_headers(${target} PRIVATE ${QELT_PCH_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# qelt_benchmarks(<Area> LINK targets...): QeltCoreBenchmarks/<Area>/*.cpp as one program, not run by ctest.
function(qelt_benchmarks area)
  cmake_parse_arguments(B "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/QeltCoreBenchmarks/${area}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(QeltCoreBenchmarks${area} ${sources})
  target_link_libraries(QeltCoreBenchmarks${area} PRIVATE ${B_LINK} benchmark::benchmark_main)
endfunction()
