# The page inside the editor: built from webui/, packed into webui.zip by tools/pack-webui.py and
# compiled in as BinaryData::webui_zip (target marvokin_webui_data).
#
# Which folder is packed:
#   - MARVOKIN_PAGE_DIR, when set: an already built page, packed as it is;
#   - otherwise, when the page's sources are there (webui/package.json and scripts/build-web):
#     the build runs scripts/build-web (npm ci when needed, then the bundler into webui/dist)
#     whenever a source of the page changes, and packs webui/dist;
#   - otherwise the stand-in page of the tests, with a warning: such a plug-in shows no controls.
# The packing step fails when the folder lacks index.html or a file that the page refers to, so
# a missing page build fails the build instead of giving an empty window.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MARVOKIN_PAGE_DIR "" CACHE PATH
    "Already built page to pack (index.html and assets/); empty: build the page from webui/")
option(MARVOKIN_REQUIRE_PAGE
    "Refuse to configure with the stand-in page, and let the editor's tests fail instead of skipping without the real page (the test command's build)"
    OFF)

set(_webui_sources "${CMAKE_CURRENT_SOURCE_DIR}/webui")
set(_webui_build_script "${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-web")
set(_webui_pack "${CMAKE_CURRENT_SOURCE_DIR}/tools/pack-webui.py")
set(_webui_zip "${CMAKE_CURRENT_BINARY_DIR}/webui/webui.zip")
set(_webui_standin "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/standin-page")

# The archive's layout is fixed by name: the Space Mono and Space Grotesk fonts stored, everything else deflated.
set(_webui_layout --store "assets/SpaceMono-*.woff2" --store "assets/SpaceGrotesk-*.woff2")

if(MARVOKIN_PAGE_DIR)
    set(_webui_origin "given folder ${MARVOKIN_PAGE_DIR}")
    file(GLOB_RECURSE _webui_inputs CONFIGURE_DEPENDS "${MARVOKIN_PAGE_DIR}/*")
    set(_webui_command "${Python3_EXECUTABLE}" "${_webui_pack}" "${MARVOKIN_PAGE_DIR}" "${_webui_zip}" ${_webui_layout})
elseif(EXISTS "${_webui_sources}/package.json" AND EXISTS "${_webui_build_script}")
    set(_webui_origin "page built from ${_webui_sources}")
    file(GLOB_RECURSE _webui_inputs CONFIGURE_DEPENDS
        "${_webui_sources}/src/*"
        "${_webui_sources}/public/*")
    foreach(_file index.html package.json package-lock.json vite.config.ts vite.config.js tsconfig.json .npmrc)
        if(EXISTS "${_webui_sources}/${_file}")
            list(APPEND _webui_inputs "${_webui_sources}/${_file}")
        endif()
    endforeach()
    # The page imports the factory presets from the repository's one definition.
    list(APPEND _webui_inputs "${CMAKE_CURRENT_SOURCE_DIR}/presets/factory.json")
    # The page bundles JUCE's frontend bridge library from the JUCE tree this build uses.
    list(APPEND _webui_inputs "${_webui_build_script}"
        "${JUCE_DIR}/modules/juce_gui_extra/native/javascript/index.js"
        "${JUCE_DIR}/modules/juce_gui_extra/native/javascript/check_native_interop.js")
    set(_webui_command "${CMAKE_COMMAND}" -E env "JUCE_DIR=${JUCE_DIR}"
        "${Python3_EXECUTABLE}" "${_webui_pack}" "${_webui_sources}/dist" "${_webui_zip}" ${_webui_layout}
        --build "${_webui_build_script}")
else()
    set(_webui_origin "stand-in page, the page's sources (webui/package.json, scripts/build-web) are missing")
    file(GLOB_RECURSE _webui_inputs CONFIGURE_DEPENDS "${_webui_standin}/*")
    set(_webui_command "${Python3_EXECUTABLE}" "${_webui_pack}" "${_webui_standin}" "${_webui_zip}" ${_webui_layout})
    # Configure again as soon as the page's sources arrive (adding a file touches its folder).
    foreach(_folder "${CMAKE_CURRENT_SOURCE_DIR}/scripts" "${_webui_sources}")
        if(IS_DIRECTORY "${_folder}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_folder}")
        endif()
    endforeach()
endif()
if(_webui_origin MATCHES "stand-in" OR MARVOKIN_PAGE_DIR STREQUAL _webui_standin)
    if(MARVOKIN_REQUIRE_PAGE)
        message(FATAL_ERROR "This build needs the editor's real page, but would pack the stand-in page of the "
                            "tests (${_webui_origin}).")
    endif()
    message(WARNING "The editor will show the stand-in page of the tests, without any controls "
                    "(${_webui_origin}).")
endif()
message(STATUS "Editor page: ${_webui_origin}")

add_custom_command(OUTPUT "${_webui_zip}"
    COMMAND ${_webui_command}
    DEPENDS ${_webui_inputs} "${_webui_pack}"
    COMMENT "Packing the editor's page into webui.zip (${_webui_origin})"
    VERBATIM)
add_custom_target(marvokin_webui_zip DEPENDS "${_webui_zip}")

juce_add_binary_data(marvokin_webui_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES "${_webui_zip}")
add_dependencies(marvokin_webui_data marvokin_webui_zip)
