# The Windows build's tests, run under Wine by the runner that cmake/Windows.cmake names: each in
# its own copy of one throwaway prefix, made during the build (or else by the first test), so they
# may run side by side. The smoke test plays the real program from the zip, the installer
# test the same program installed from the .msi.

add_test(NAME wine_prefix COMMAND ${MINAURA_SCRIPT_LAUNCHER} true)
set_tests_properties(wine_prefix PROPERTIES TIMEOUT 600 FIXTURES_SETUP wine_prefix)

add_test(NAME smoke COMMAND ${MINAURA_SCRIPT_LAUNCHER} bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/smoke.sh
    ${MINAURA_ZIP})
# The script gives up by itself after at most about 270 s of waiting, well within this.
set_tests_properties(smoke PROPERTIES TIMEOUT 400)

# The installer: install, the smoke test on the installed program, install again, uninstall.
add_test(NAME installer COMMAND ${MINAURA_SCRIPT_LAUNCHER} bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.sh
    ${MINAURA_MSI} ${PROJECT_VERSION})
set_tests_properties(installer PROPERTIES TIMEOUT 600)

get_property(windows_tests DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM windows_tests wine_prefix)
set_tests_properties(${windows_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
