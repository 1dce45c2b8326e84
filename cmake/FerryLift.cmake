# Small helpers shared by every folder's CMakeLists.txt.

# fl_library(<name> [DIRS dir...] [DEPS lib...] [PRIVATE_DEPS lib...])
# A static library from every .c/.cpp file of the listed folders (default: this folder).
function(fl_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # Nothing built here yet: an interface target keeps the dependents linking.
    add_library(${name} INTERFACE)
    if(A_DEPS OR A_PRIVATE_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS} ${A_PRIVATE_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# fl_test(<name> SOURCES file... [LIBS lib...] [ENV VAR=value...] [LABELS label...])
# A GoogleTest program whose cases CTest runs one by one, headless.
function(fl_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} fl_testsupport GTest::gmock GTest::gtest_main)
  # A program over the configuration model runs each test with its own conversion installed.
  foreach(lib cfgmodel app fl_convert_validate fl_recordcounts)
    if(lib IN_LIST A_LIBS)
      target_link_libraries(${name} PRIVATE fl_cfgconversion)
      break()
    endif()
  endforeach()
  set(env
    QT_QPA_PLATFORM=offscreen
    FL_PYTHON=${FL_PYTHON}
    FL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    FL_BINARY_DIR=${PROJECT_BINARY_DIR}
    ${A_ENV})
  # gtest_discover_tests splits list-valued properties item by item, so ENVIRONMENT would
  # keep only its first variable: every run goes through env(1) instead.
  find_program(FL_ENV_PROGRAM env REQUIRED)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${FL_ENV_PROGRAM};${env}")
  set(props TIMEOUT 600)
  if(A_LABELS)
    list(APPEND props LABELS ${A_LABELS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
