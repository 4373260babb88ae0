# Packs the page into webui.zip and compiles it in as BinaryData::webui_zip.
set(MARVOKIN_WEBUI_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/standin-page"
    CACHE PATH "Folder holding the built page (index.html and assets/)")

set(_webui_zip "${CMAKE_CURRENT_BINARY_DIR}/webui/webui.zip")
file(GLOB_RECURSE _webui_files CONFIGURE_DEPENDS "${MARVOKIN_WEBUI_DIR}/*")
add_custom_command(OUTPUT "${_webui_zip}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/webui"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${_webui_zip}"
    COMMAND zip -q -X -r "${_webui_zip}" .
    WORKING_DIRECTORY "${MARVOKIN_WEBUI_DIR}"
    DEPENDS ${_webui_files}
    COMMENT "Packing the page into webui.zip"
    VERBATIM)
add_custom_target(marvokin_webui_zip DEPENDS "${_webui_zip}")

juce_add_binary_data(marvokin_webui_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES "${_webui_zip}")
add_dependencies(marvokin_webui_data marvokin_webui_zip)
