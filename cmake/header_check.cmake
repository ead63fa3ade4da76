# headers_alone: compiles every header of the project on its own, twice in one file, as the only
# thing a file includes. A header that leans on what its includer happened to include before it
# (a using-declaration, a namespace alias, a header of the standard library) fails here, where the
# sanitizers' batched files and precompiled headers would hide it.
#
# Built with the other targets when QUILLOMAR_CHECK_HEADERS is on (CI turns it on); nothing here is
# linked. Each file sees every library's headers and the macros that the test programs define.
find_package(GTest REQUIRED)
set(QUILLOMAR_HEADER_FOLDERS platform core app tests bench)
set(headers)
foreach(folder IN LISTS QUILLOMAR_HEADER_FOLDERS)
  file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(APPEND headers ${found})
endforeach()
list(SORT headers)

set(sources)
foreach(header IN LISTS headers)
  set(source "${PROJECT_BINARY_DIR}/headers_alone/${header}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
  list(APPEND sources "${source}")
endforeach()

add_library(headers_alone OBJECT ${sources})
target_compile_options(headers_alone PRIVATE ${QUILLOMAR_WARNINGS} -O0)
target_compile_definitions(headers_alone PRIVATE QUILLOMAR_TEST_DATA="" QUILLOMAR_SOURCE_DIR="")
target_include_directories(headers_alone PRIVATE ${PROJECT_SOURCE_DIR})
pkg_check_modules(QUILLOMAR_HEADERS_HEIF QUIET IMPORTED_TARGET libheif)
pkg_check_modules(QUILLOMAR_HEADERS_UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)
target_link_libraries(headers_alone PRIVATE
  QuillomarAppScreens QuillomarAppModel QuillomarCore quillomar_mtp_phone
  Qt6::Widgets Qt6::DBus Qt6::Test GTest::gtest GTest::gmock OpenSSL::Crypto SQLiteCpp
  PkgConfig::VIPS PkgConfig::LIBEXIF PkgConfig::LIBRAW PkgConfig::FFMPEG PkgConfig::LIBMTP PkgConfig::LIBUDEV
  PkgConfig::UTF8PROC)
foreach(optional IN ITEMS PkgConfig::QUILLOMAR_HEADERS_HEIF PkgConfig::QUILLOMAR_HEADERS_UMOCKDEV)
  if(TARGET ${optional})
    target_link_libraries(headers_alone PRIVATE ${optional})
  endif()
endforeach()
