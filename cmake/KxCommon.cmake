# Shared compile settings for every target of the project.
add_library(kx_options INTERFACE)
target_compile_options(kx_options INTERFACE -Wall -Wextra)
if(KX_SANITIZE)
  target_compile_options(kx_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kx_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(kx_options INTERFACE ${PROJECT_SOURCE_DIR})

# kx_library(name [QT] SOURCES ... LIBS ...): a static library of one layer.
# Includes are rooted at the project folder: #include "platform/rtl/Format.h".
function(kx_library name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC kx_options ${A_LIBS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
  endif()
endfunction()

# kx_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# UI tests run on Qt's offscreen platform; every test gets a private HOME and temp folder.
function(kx_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kx_options GTest::gtest GTest::gmock kx_testmain ${A_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kx_glob_library(name [QT] GLOB patterns... [EXCLUDE files...] LIBS ...): a layer's static library made of
# the sources its folder holds, so adding a unit needs no edit here. An empty layer still yields a target.
function(kx_glob_library name)
  cmake_parse_arguments(A "QT" "" "GLOB;EXCLUDE;LIBS" ${ARGN})
  set(sources)
  foreach(p ${A_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${p})
    list(APPEND sources ${found})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    # Written only when its text changes: a new time stamp at every configure would rebuild the layer
    # and relink everything above it on every run.
    file(CONFIGURE OUTPUT ${empty} CONTENT "// no units yet\n")
    set(sources ${empty})
  endif()
  if(A_QT)
    # moc reruns only when a file it read before changes: when units come or go, its stamp is dropped,
    # so that a build folder from before the change does not link without the new units' moc code.
    set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_units.txt)
    string(JOIN "\n" units ${sources})
    set(before "")
    if(EXISTS ${listed})
      file(READ ${listed} before)
    endif()
    if(NOT before STREQUAL units)
      file(WRITE ${listed} "${units}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    kx_library(${name} QT SOURCES ${sources} LIBS ${A_LIBS})
  else()
    kx_library(${name} SOURCES ${sources} LIBS ${A_LIBS})
  endif()
endfunction()
