# Read by SDL's own configure while the set-up builds it (CMAKE_PROJECT_INCLUDE). SDL compiles its
# copy of a C maths library, 25 files, whatever the system's C library offers, and those are the
# only files of SDL built without its precompiled header, though each opens by including the
# header it holds. Given it, they compile in half the time into the same code.
function(minaura_sdl_libm_pch)
    if(TARGET SDL_uclibc AND EXISTS "${CMAKE_SOURCE_DIR}/src/SDL_internal.h")
        target_precompile_headers(SDL_uclibc PRIVATE "$<$<COMPILE_LANGUAGE:C>:${CMAKE_SOURCE_DIR}/src/SDL_internal.h>")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL minaura_sdl_libm_pch)
