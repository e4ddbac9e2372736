# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a text of the code has no finished translation in TS: the file
# is copied, brought up to date with the sources by lupdate, and compiled by
# lrelease, which counts what is left unfinished.
# cmake -DLUPDATE=... -DLRELEASE=... -DTS=... -DSOURCES=a;b -DWORK=dir -P check_translations.cmake
get_filename_component(name ${TS} NAME)
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${TS} ${WORK}/${name})
execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none ${SOURCES} -ts ${WORK}/${name}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${name}")
endif()
execute_process(COMMAND ${LRELEASE} ${WORK}/${name} -qm ${WORK}/check.qm
                OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT report MATCHES "Generated [0-9]+ translation\\(s\\) \\([0-9]+ finished and 0 unfinished\\)"
   OR report MATCHES "untranslated")
  message(FATAL_ERROR "${name} lacks translations of the lesson window's texts (run the "
                      "sorvane_lessons_lupdate target, then translate what lupdate marks unfinished):\n${report}")
endif()
