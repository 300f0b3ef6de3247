# The Windows build, cross-compiled with mingw-w64: a self-contained minaura.exe with its icon and
# version information, the zip that Windows users unpack, and the tests run under Wine.

# Static C, C++ and thread runtimes: the program and the tests need only Windows' own DLLs.
add_link_options(-static)

# Test programs run under Wine through the runner, in a throwaway prefix inside this folder; test
# scripts run through it too and start the program with "wine".
set(MINAURA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --prefix ${MINAURA_WINEPREFIX})
set(MINAURA_SCRIPT_LAUNCHER ${CMAKE_CROSSCOMPILING_EMULATOR} --command)
set(MINAURA_PROGRAM_LAUNCHER wine)

string(REPLACE "." "," MINAURA_WINDOWS_VERSION_COMMAS "${PROJECT_VERSION}.0")

# The icon: every size of the program's icon (listed by cmake/Install.cmake), packed as PNG images
# into one .ico.
set(MINAURA_ICON_PNGS)
foreach(size IN LISTS MINAURA_ICON_SIZES)
    list(APPEND MINAURA_ICON_PNGS ${CMAKE_SOURCE_DIR}/assets/icons/minaura-${size}.png)
endforeach()
set(MINAURA_ICO ${CMAKE_BINARY_DIR}/minaura.ico)
add_custom_command(OUTPUT ${MINAURA_ICO}
    COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/windows/png-to-ico.sh ${MINAURA_ICO} ${MINAURA_ICON_PNGS}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/png-to-ico.sh ${MINAURA_ICON_PNGS})
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/minaura.rc.in ${CMAKE_BINARY_DIR}/minaura.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/minaura.rc PROPERTIES OBJECT_DEPENDS ${MINAURA_ICO})

# The GUI subsystem opens no console from Explorer; the console source hands stderr to the console
# of a parent that has one.
target_sources(minaura PRIVATE ${CMAKE_BINARY_DIR}/minaura.rc src/shell/WindowsConsole.cpp)
set_target_properties(minaura PROPERTIES WIN32_EXECUTABLE ON)
# The program was made before this file was read, so the static runtimes above reach it only here.
target_link_options(minaura PRIVATE -static $<$<NOT:$<CONFIG:Debug>>:-s>)

# The zip: the program, its assets (sprite sheet, font, window icon), a README for Windows users, its licence and the licences of
# what it bundles (the font's as its Debian package states it, found by cmake/Install.cmake).
set(MINAURA_PACKAGE Minaura-${PROJECT_VERSION}-win64)
set(MINAURA_ZIP ${CMAKE_BINARY_DIR}/${MINAURA_PACKAGE}.zip)
set(stage ${CMAKE_BINARY_DIR}/package/${MINAURA_PACKAGE})
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
add_custom_command(OUTPUT ${MINAURA_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${MINAURA_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/licenses
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:minaura> ${stage}/minaura.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${MINAURA_ASSET_FILES} ${CMAKE_BINARY_DIR}/README.txt ${stage}/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/licenses/Minaura.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${MINAURA_DEPS}/share/licenses/SDL3/LICENSE.txt ${stage}/licenses/SDL3-zlib.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${MINAURA_DEPS}/share/licenses/SDL3_image/LICENSE.txt
        ${stage}/licenses/SDL3_image-zlib.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${IMGUI_DIR}/LICENSE.txt ${stage}/licenses/DearImGui-MIT.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${MINAURA_UI_FONT_LICENCE} ${stage}/licenses/Font-Play-OFL.txt
    COMMAND ${CMAKE_COMMAND} -E tar cf ${MINAURA_ZIP} --format=zip ${MINAURA_PACKAGE}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS minaura assets ${MINAURA_ASSET_FILES} ${CMAKE_BINARY_DIR}/README.txt ${MINAURA_UI_FONT_LICENCE}
    COMMENT "Packing ${MINAURA_PACKAGE}.zip")
add_custom_target(windows_zip ALL DEPENDS ${MINAURA_ZIP})
