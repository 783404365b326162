# The compiler settings that every build of the project's code shares: the program's own build
# (CMakeLists.txt) and the fuzz targets' clang build (fuzz/CMakeLists.txt) include this file.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Our own code builds without a warning; third-party headers come in as system headers.
add_library(custmaint_warnings INTERFACE)
target_compile_options(custmaint_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg)
find_package(ODBC REQUIRED)
set(CMAKE_AUTOMOC OFF)
