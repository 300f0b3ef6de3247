# What `cmake --install` puts under the prefix: the program with the SDL libraries it was built
# against, its assets, the desktop entry, icons, AppStream metadata and the licence texts.

set(MINAURA_ICON_SIZES 16 24 32 48 64 128 256)
set(MINAURA_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/minaura)

# The SDL libraries come from the build's own prefix, not the system, so they travel along in a
# private folder that the program finds relative to itself.
file(RELATIVE_PATH _minaura_lib_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_PREFIX}/${MINAURA_PRIVATE_LIBDIR}")
set_target_properties(minaura PROPERTIES INSTALL_RPATH "$ORIGIN/${_minaura_lib_from_bin}")
install(TARGETS minaura RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET SDL3::SDL3-shared AND TARGET SDL3_image::SDL3_image-shared)
    install(IMPORTED_RUNTIME_ARTIFACTS SDL3::SDL3-shared SDL3_image::SDL3_image-shared
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${MINAURA_PRIVATE_LIBDIR})
endif()

install(FILES ${MINAURA_ASSET_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/minaura)

# The freedesktop.org side: menu entry, themed icons and software-centre metadata.
if(UNIX AND NOT APPLE)
    foreach(size IN LISTS MINAURA_ICON_SIZES)
        install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/minaura-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${MINAURA_APP_ID}.png)
    endforeach()

    configure_file(${CMAKE_SOURCE_DIR}/data/minaura.desktop.in ${CMAKE_BINARY_DIR}/${MINAURA_APP_ID}.desktop @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/data/minaura.metainfo.xml.in
        ${CMAKE_BINARY_DIR}/${MINAURA_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${MINAURA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_BINARY_DIR}/${MINAURA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Minaura's own licence, and those of everything the install ships with it.
set(_minaura_licences ${CMAKE_INSTALL_DATADIR}/licenses/minaura)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${_minaura_licences})
install(FILES ${MINAURA_DEPS}/share/licenses/SDL3/LICENSE.txt DESTINATION ${_minaura_licences} RENAME SDL3.txt)
install(FILES ${MINAURA_DEPS}/share/licenses/SDL3_image/LICENSE.txt DESTINATION ${_minaura_licences}
    RENAME SDL3_image.txt)
install(FILES ${IMGUI_DIR}/LICENSE.txt DESTINATION ${_minaura_licences} RENAME imgui.txt)
install(FILES ${MINAURA_UI_FONT_LICENCE} DESTINATION ${_minaura_licences} RENAME Play-font.txt)
