# Installs into PREFIX and checks that every file is where a desktop looks.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/velmora bin/orvane bin/velmora-copie
             share/applications/fr.velmora.Velmora.desktop
             share/metainfo/fr.velmora.Velmora.metainfo.xml
             share/icons/hicolor/scalable/apps/fr.velmora.Velmora.svg
             share/doc/velmora/copyright share/doc/velmora/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
# Each page in data/man, in man/fr/man1 and whole in man/man1.
file(GLOB pages RELATIVE "${SOURCE_DIR}/data/man" "${SOURCE_DIR}/data/man/*.1")
foreach(page ${pages})
  foreach(path share/man/fr/man1/${page}.gz share/man/man1/${page}.gz)
    if(NOT EXISTS "${PREFIX}/${path}")
      message(FATAL_ERROR "missing after install: ${path}")
    endif()
  endforeach()
endforeach()
file(READ "${PREFIX}/share/applications/fr.velmora.Velmora.desktop" desktop)
if(NOT desktop MATCHES "\nStartupWMClass=fr.velmora.Velmora\n")
  message(FATAL_ERROR "the desktop file does not name the window class")
endif()
