# The Windows build, cross-compiled with mingw-w64: a self-contained minaura.exe with its icon and
# version information, the zip that Windows users unpack, the installer, and the tests run under Wine.

# Static C, C++ and thread runtimes: the program and the tests need only Windows' own DLLs.
add_link_options(-static)

# Test programs run under Wine through the runner, in a throwaway prefix inside this folder; test
# scripts run through it too and start the program with "wine".
set(MINAURA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --prefix ${MINAURA_WINEPREFIX})
set(MINAURA_SCRIPT_LAUNCHER ${CMAKE_CROSSCOMPILING_EMULATOR} --command)
set(MINAURA_PROGRAM_LAUNCHER wine)
# The prefix is made while the tests compile (Wine takes a quarter of a minute to set one up),
# rather than by the first test while the others wait for it.
if(MINAURA_TESTS)
    add_custom_command(OUTPUT ${MINAURA_WINEPREFIX}/.minaura-ready
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare
        COMMENT "Making the throwaway Wine prefix for the tests")
    add_custom_target(wine_prefix_ready ALL DEPENDS ${MINAURA_WINEPREFIX}/.minaura-ready)
endif()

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
# of a parent that has one. The arguments come from the wide command line, as UTF-8.
target_sources(minaura PRIVATE ${CMAKE_BINARY_DIR}/minaura.rc src/shell/WindowsConsole.cpp src/shell/ArgumentsWindows.cpp)
target_link_libraries(minaura PRIVATE shell32)
set_target_properties(minaura PROPERTIES WIN32_EXECUTABLE ON)
# The program was made before this file was read, so the static runtimes above reach it only here.
target_link_options(minaura PRIVATE -static $<$<NOT:$<CONFIG:Debug>>:-s>)

# The package folder that the zip holds and the installer installs: the program, its assets
# (sprite sheet, font, window icon), a README for Windows users, and in licenses\ the licence of
# Minaura and of everything in minaura.exe or beside it, as name and source pairs.
find_file(MINAURA_MINGW_LICENCE copyright PATHS /usr/share/doc/mingw-w64-x86-64-dev
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(MINAURA_GCC_LICENCE copyright PATHS /usr/share/doc/gcc-mingw-w64-base NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MINAURA_MINGW_LICENCE OR NOT MINAURA_GCC_LICENCE)
    message(FATAL_ERROR "The licences of the mingw-w64 runtime or of GCC's runtime libraries are missing")
endif()
set(MINAURA_WINDOWS_LICENCES
    Minaura.txt ${CMAKE_SOURCE_DIR}/LICENSE
    SDL3-zlib.txt ${MINAURA_DEPS}/share/licenses/SDL3/LICENSE.txt
    SDL3_image-zlib.txt ${MINAURA_DEPS}/share/licenses/SDL3_image/LICENSE.txt
    DearImGui-MIT.txt ${IMGUI_DIR}/LICENSE.txt
    Font-Play-OFL.txt ${MINAURA_UI_FONT_LICENCE}
    # The C runtime start-up code and winpthreads, linked statically.
    mingw-w64-runtime.txt ${MINAURA_MINGW_LICENCE}
    # libgcc and libstdc++, linked statically under the GCC Runtime Library Exception.
    GCC-runtime-libraries.txt ${MINAURA_GCC_LICENCE})
set(MINAURA_PACKAGE Minaura-${PROJECT_VERSION}-win64)
set(stage ${CMAKE_BINARY_DIR}/package/${MINAURA_PACKAGE})
set(stamp ${CMAKE_BINARY_DIR}/package/${MINAURA_PACKAGE}.staged)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(MINAURA_PACKAGE_FILES minaura.exe README.txt)
foreach(asset IN LISTS MINAURA_ASSET_FILES)
    get_filename_component(name ${asset} NAME)
    list(APPEND MINAURA_PACKAGE_FILES ${name})
endforeach()
set(copy_licences)
set(licence_sources)
set(MINAURA_LICENCE_NAMES)
list(LENGTH MINAURA_WINDOWS_LICENCES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET MINAURA_WINDOWS_LICENCES ${i} name)
    list(GET MINAURA_WINDOWS_LICENCES ${j} source)
    list(APPEND copy_licences COMMAND ${CMAKE_COMMAND} -E copy ${source} ${stage}/licenses/${name})
    list(APPEND licence_sources ${source})
    list(APPEND MINAURA_LICENCE_NAMES ${name})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/licenses
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:minaura> ${stage}/minaura.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${MINAURA_ASSET_FILES} ${CMAKE_BINARY_DIR}/README.txt ${stage}/
    ${copy_licences}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS minaura assets ${MINAURA_ASSET_FILES} ${CMAKE_BINARY_DIR}/README.txt ${licence_sources}
    COMMENT "Staging ${MINAURA_PACKAGE}")

# The zip, for those who unpack and run.
set(MINAURA_ZIP ${CMAKE_BINARY_DIR}/${MINAURA_PACKAGE}.zip)
add_custom_command(OUTPUT ${MINAURA_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${MINAURA_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${MINAURA_ZIP} --format=zip ${MINAURA_PACKAGE}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS ${stamp}
    COMMENT "Packing ${MINAURA_PACKAGE}.zip")
add_custom_target(windows_zip ALL DEPENDS ${MINAURA_ZIP})

# The installer, built by Debian's wixl from the same folder: one File entry per staged file. wixl
# finds files only by paths relative to where it runs.
find_program(MINAURA_WIXL wixl REQUIRED)
set(MINAURA_MSI ${CMAKE_BINARY_DIR}/${MINAURA_PACKAGE}.msi)
string(REPLACE "." ";" version_parts "${PROJECT_VERSION}")
list(GET version_parts 2 patch)
math(EXPR patch "${patch} + 1")
set(MINAURA_UPGRADE_BELOW ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${patch})
set(MINAURA_WXS_PROGRAM_FILES "")
foreach(name IN LISTS MINAURA_PACKAGE_FILES)
    string(MAKE_C_IDENTIFIER "file_${name}" id)
    string(APPEND MINAURA_WXS_PROGRAM_FILES "              <File Id=\"${id}\" Name=\"${name}\" Source=\"package/${MINAURA_PACKAGE}/${name}\"/>\n")
endforeach()
set(MINAURA_WXS_LICENCE_FILES "")
foreach(name IN LISTS MINAURA_LICENCE_NAMES)
    string(MAKE_C_IDENTIFIER "licence_${name}" id)
    string(APPEND MINAURA_WXS_LICENCE_FILES
        "                <File Id=\"${id}\" Name=\"${name}\" Source=\"package/${MINAURA_PACKAGE}/licenses/${name}\"/>\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/minaura.wxs.in ${CMAKE_BINARY_DIR}/minaura.wxs @ONLY)
add_custom_command(OUTPUT ${MINAURA_MSI}
    COMMAND ${MINAURA_WIXL} --arch x64 --output ${MINAURA_MSI} minaura.wxs
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${stamp} ${CMAKE_BINARY_DIR}/minaura.wxs ${MINAURA_ICO}
    COMMENT "Building ${MINAURA_PACKAGE}.msi")
add_custom_target(windows_msi ALL DEPENDS ${MINAURA_MSI})
