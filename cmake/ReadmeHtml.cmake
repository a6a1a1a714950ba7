# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A Markdown page as one HTML page that ships with the program, for the
# About window's links: headings get ids GitHub-style, so that
# 使用说明.html#下载与安装 lands on its section, and pictures, which do not
# ship, become their text.
# cmake -DCMARK_GFM=… -DINPUT=README.md -DOUTPUT=README.html [-DLANG=zh-CN -DTITLE=…] -P ReadmeHtml.cmake
if(NOT LANG)
  set(LANG en)
endif()
if(NOT TITLE)
  set(TITLE Tarnovel)
endif()
execute_process(COMMAND ${CMARK_GFM} -e table -e autolink ${INPUT}
  OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CMARK_GFM} could not read ${INPUT}")
endif()

string(REGEX MATCHALL "<h[1-6]>[^\n]*</h[1-6]>" headings "${body}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^<h([1-6])>.*" "\\1" level "${heading}")
  string(REGEX REPLACE "<[^>]*>" "" slug "${heading}")
  string(TOLOWER "${slug}" slug)
  # Punctuation goes, blanks become hyphens; letters of other scripts stay.
  string(REGEX REPLACE "[]!\"#$%&'()*+,./:;<=>?@[\\^`{|}~]" "" slug "${slug}")
  string(REPLACE " " "-" slug "${slug}")
  string(REPLACE "<h${level}>" "<h${level} id=\"${slug}\">" anchored "${heading}")
  string(REPLACE "${heading}" "${anchored}" body "${body}")
endforeach()
string(REGEX REPLACE "<img src=\"[^\"]*\" alt=\"([^\"]*)\" />" "<em>[\\1]</em>" body "${body}")
# The SPDX lines of a page are for the repository, not the reader.
string(REGEX REPLACE "<!-- SPDX-[^\n]*-->\n" "" body "${body}")

file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"${LANG}\">
<head>
<meta charset=\"utf-8\">
<title>${TITLE}</title>
<style>
body { max-width: 52em; margin: 2em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; }
pre, code { background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; }
</style>
</head>
<body>
${body}</body>
</html>
")
