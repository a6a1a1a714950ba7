# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# CLI11 and nlohmann-json are header-only. A cross build cannot use their
# package files, which point at the host's /usr/include; there the headers
# alone are found in a folder that holds nothing else.
include_guard(GLOBAL)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 REQUIRED GLOBAL)
  find_package(nlohmann_json REQUIRED GLOBAL)
  return()
endif()
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 INTERFACE ${CLI11_INCLUDE_DIR})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR})
