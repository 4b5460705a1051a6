# Helpers shared by every folder's CMakeLists.txt.
#
#   sky_core_library(name SOURCES ... LIBS ...)   plain C++ library, no Qt
#   sky_qt_library(name SOURCES ... LIBS ...)     window or platform code (skipped in core-only builds)
#   sky_test(name SOURCES ... LIBS ...)           GoogleTest executable registered with CTest
#   sky_qt_test(name SOURCES ... LIBS ...)        Qt Test / GoogleTest with the offscreen platform
#   sky_qt_app(name SOURCES ... LIBS ...)         a program with windows
#   sky_install_program(name)                     installs a program into bin/ when this build makes it
#   sky_bench(name SOURCES ... LIBS ...)          Google Benchmark executable (make bench)
#   sky_fuzz(name SOURCES ... LIBS ...)           libFuzzer target (make fuzz)

# Precompiled headers (SKY_PCH, CMakeLists.txt): each kind of target reuses
# the header of one provider whose compile flags it shares (REUSE_FROM needs
# the same flags): window libraries and programs, window tests, core tests.
set(SKY_QT_PCH_HEADERS <QApplication> <QCheckBox> <QComboBox> <QDir> <QFileDialog> <QGridLayout>
    <QGroupBox> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMessageBox> <QPainter>
    <QPushButton> <QString> <QStringList> <QTimer> <QVBoxLayout> <QWidget>)
set(SKY_GTEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# Reuses the precompiled header of `provider` in target `name`, making the
# provider (an empty library with the given libraries) on first use.
function(_sky_pch name provider)
  if(NOT SKY_PCH)
    return()
  endif()
  if(NOT TARGET ${provider})
    set(empty ${CMAKE_BINARY_DIR}/pch/${provider}.cpp)
    file(WRITE ${empty} "")
    add_library(${provider} STATIC ${empty})
    target_link_libraries(${provider} PRIVATE ${ARGN})
    set(headers)
    if(ARGN MATCHES "Qt6::")
      list(APPEND headers ${SKY_QT_PCH_HEADERS})
    endif()
    if(ARGN MATCHES "GTest::")
      list(APPEND headers ${SKY_GTEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${provider} PRIVATE ${headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${provider})
  # A header that does not fit the flags would be skipped in silence.
  target_compile_options(${name} PRIVATE -Winvalid-pch)
endfunction()

function(_sky_parse prefix)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(${prefix}_SOURCES ${ARG_SOURCES} PARENT_SCOPE)
  set(${prefix}_LIBS ${ARG_LIBS} PARENT_SCOPE)
endfunction()

function(sky_core_library name)
  _sky_parse(A ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

function(sky_qt_library name)
  if(SKY_CORE_ONLY)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PUBLIC ${A_LIBS} Qt6::Widgets)
  _sky_pch(${name} sky_pch_qt Qt6::Widgets)
endfunction()

function(sky_qt_app name)
  if(SKY_CORE_ONLY)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Widgets)
  _sky_pch(${name} sky_pch_qt Qt6::Widgets)
endfunction()

function(sky_install_program name)
  if(TARGET ${name})
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

function(sky_test name)
  if(SKY_FUZZ)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SKY_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  _sky_pch(${name} sky_pch_test GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(sky_qt_test name)
  if(SKY_CORE_ONLY OR SKY_FUZZ)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_LIBS} sky_qt_test_main Qt6::Widgets Qt6::Test GTest::gtest
    GTest::gmock)
  target_compile_definitions(${name} PRIVATE SKY_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  _sky_pch(${name} sky_pch_qt_test Qt6::Widgets GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  # A window test that hangs (a modal box nobody closes) fails instead of
  # holding up the run.
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;SDL_JOYSTICK_DRIVER=dummy;SDL_AUDIODRIVER=dummy;TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(sky_bench name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY SKY_BENCHES ${name})
endfunction()

function(sky_fuzz name)
  if(NOT SKY_FUZZ)
    return()
  endif()
  _sky_parse(A ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS} -fsanitize=fuzzer)
endfunction()
