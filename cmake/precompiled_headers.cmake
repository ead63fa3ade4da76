# Precompiled headers. Reading the standard library, spdlog, GoogleTest and Qt takes about half the
# time of compiling a file of ours under the sanitizers: each kind of target below reads them once,
# into a precompiled header that all targets of its kind share.
#
# quillomar_precompiled_headers(<target>): the target uses the precompiled header of its kind,
# chosen when its folder's CMakeLists.txt has been read, by what it links then:
#   core          no Qt: the standard library and spdlog
#   qt_core       QtCore: the core's and QtCore's usual headers
#   qt_widgets    QtWidgets: the core's, QtCore's, QtGui's and QtWidgets' usual headers
# each with GoogleTest and Google Mock where the target links GoogleTest.
#
# GCC takes a precompiled header only where the macros it looked at and the code generation
# options are the same as they were for it (-Winvalid-pch, an error with our warnings otherwise):
# each kind is made by a target of its own, quillomar_pch_<kind>, which links what its users link,
# and every file is compiled with -pthread, as libvips' flags have the files that use it compiled.
#
# Only the sanitizers' builds, for the tests, use them: through a precompiled header GCC 12 reports
# warnings from inside the standard library that it keeps quiet otherwise (string copies inlined at
# -O3), and the optimised builds stay as they were.
if(NOT QUILLOMAR_SANITIZE STREQUAL "")
  add_compile_options(-pthread)
endif()

set(QUILLOMAR_PCH_STANDARD
  <algorithm> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdlib> <cstring>
  <exception> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <sstream> <stdexcept> <stop_token> <string> <string_view> <system_error> <thread> <utility>
  <variant> <vector>
  <spdlog/spdlog.h>)
set(QUILLOMAR_PCH_QT_CORE
  <QCoreApplication> <QDir> <QList> <QLocale> <QObject> <QPointer> <QSettings> <QString>
  <QStringList> <QTimer> <QVariant>)
set(QUILLOMAR_PCH_QT_WIDGETS
  <QAction> <QApplication> <QEvent> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QMenu>
  <QMessageBox> <QPainter> <QPainterPath> <QPalette> <QPixmap> <QPushButton> <QScrollBar> <QStyle>
  <QToolButton> <QVBoxLayout> <QWidget>)
set(QUILLOMAR_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

function(quillomar_precompiled_headers target)
  if(QUILLOMAR_SANITIZE STREQUAL "")
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quillomar_use_precompiled_headers [[${target}]])")
endfunction()

function(_quillomar_use_precompiled_headers target)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  set(kind core)
  foreach(link IN ITEMS Qt6::Core QuillomarAppModel)
    if(link IN_LIST links)
      set(kind qt_core)
    endif()
  endforeach()
  foreach(link IN ITEMS Qt6::Widgets QuillomarAppBrowse QuillomarAppScreens)
    if(link IN_LIST links)
      set(kind qt_widgets)
    endif()
  endforeach()
  if(GTest::gtest IN_LIST links OR GTest::gtest_main IN_LIST links)
    string(APPEND kind _tests)
  endif()
  _quillomar_precompiled_header_target(${kind})
  target_precompile_headers(${target} REUSE_FROM quillomar_pch_${kind})
endfunction()

# Makes quillomar_pch_<kind> once: an object library of one empty file, which makes the header.
function(_quillomar_precompiled_header_target kind)
  set(owner quillomar_pch_${kind})
  if(TARGET ${owner})
    return()
  endif()
  set(source "${PROJECT_BINARY_DIR}/precompiled_headers/${kind}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Makes the precompiled header of the ${kind} targets.\n")
  add_library(${owner} OBJECT "${source}")
  target_compile_options(${owner} PRIVATE ${QUILLOMAR_WARNINGS})
  # What the users link, for the same macros and options: imported targets only, which build
  # nothing, so that the header is made before any of our libraries.
  target_link_libraries(${owner} PRIVATE spdlog::spdlog fmt::fmt date::date-tz Threads::Threads)
  set(headers ${QUILLOMAR_PCH_STANDARD})
  if(kind MATCHES "^qt_")
    target_link_libraries(${owner} PRIVATE Qt6::Core)
    list(APPEND headers ${QUILLOMAR_PCH_QT_CORE})
  endif()
  if(kind MATCHES "^qt_widgets")
    target_link_libraries(${owner} PRIVATE Qt6::Widgets)
    list(APPEND headers ${QUILLOMAR_PCH_QT_WIDGETS})
  endif()
  if(kind MATCHES "_tests$")
    target_link_libraries(${owner} PRIVATE GTest::gtest GTest::gmock)
    list(APPEND headers ${QUILLOMAR_PCH_TESTS})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()
