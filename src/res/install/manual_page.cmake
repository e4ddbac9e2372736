# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the OPTIONS entries (OPTIONS, a roff file) in place of the line
# '.\" SORVANE-OPTIONS' of the page TEMPLATE, writing OUTPUT.
file(READ ${TEMPLATE} page)
file(READ ${OPTIONS} entries)
string(FIND "${page}" ".\\\" SORVANE-OPTIONS\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no SORVANE-OPTIONS line")
endif()
string(REPLACE ".\\\" SORVANE-OPTIONS\n" "${entries}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
