# The Debian package of the build, dist/marvokin_<version>_<arch>.deb: the VST3 and LV2 bundles,
# the standalone application with its desktop entry and icon, and the offline renderer, in the
# system's folders (/usr/lib/vst3, /usr/lib/lv2, /usr/bin). packaging/make-deb writes it; the
# target is not part of the default build (scripts/build-and-install and the package's tests
# build it): `cmake --build build --target marvokin_deb`.

find_program(MARVOKIN_DPKG_DEB dpkg-deb)
find_program(MARVOKIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT MARVOKIN_DPKG_DEB OR NOT MARVOKIN_DPKG_SHLIBDEPS)
    message(STATUS "No dpkg-deb or dpkg-shlibdeps (dpkg-dev): no Debian package target")
    return()
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(MARVOKIN_DIST_DIR "${PROJECT_SOURCE_DIR}/dist" CACHE PATH "Folder the Debian package is written to")
set(MARVOKIN_DEB "${MARVOKIN_DIST_DIR}/marvokin_${PROJECT_VERSION}_${_deb_arch}.deb")

set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
# Written afresh whenever the target is built (a few seconds), after the four programs.
add_custom_target(marvokin_deb
    COMMAND "${_packaging}/make-deb"
        --version "${PROJECT_VERSION}"
        --maintainer "Olderwick <${MARVOKIN_EMAIL}>"
        --homepage "${MARVOKIN_HOMEPAGE}"
        --vst3 "${MARVOKIN_VST3_BUNDLE}"
        --lv2 "${MARVOKIN_LV2_BUNDLE}"
        --standalone "$<TARGET_FILE:Marvokin_Standalone>"
        --render "$<TARGET_FILE:marvokin-render>"
        --work "${CMAKE_BINARY_DIR}/deb"
        --output "${MARVOKIN_DEB}"
    BYPRODUCTS "${MARVOKIN_DEB}"
    COMMENT "Writing ${MARVOKIN_DEB}"
    VERBATIM)
add_dependencies(marvokin_deb Marvokin_VST3 Marvokin_LV2 Marvokin_Standalone marvokin-render)
