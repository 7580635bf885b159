# The macOS application, "Vornix Agent.app": the core is the bundle's executable, and the tray and
# window programs are built into Contents/MacOS beside it, where the core looks for them. Included
# by src/CMakeLists.txt on Apple platforms only, after the programs are defined.

# The version a user sees, and the build number the system compares: both the project's.
set_target_properties(vornix-agent PROPERTIES
  MACOSX_BUNDLE TRUE
  OUTPUT_NAME "Vornix Agent"
  MACOSX_BUNDLE_INFO_PLIST "${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in"
  MACOSX_BUNDLE_GUI_IDENTIFIER "com.vornix.agent"
  MACOSX_BUNDLE_BUNDLE_NAME "Vornix Agent"
  MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION}"
  MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
  MACOSX_BUNDLE_ICON_FILE "vornix-agent.icns")

# LSMinimumSystemVersion: the macOS the build targets. Without a deployment target the compiler
# targets the macOS it runs on, as Homebrew's libraries do, so the bundle names that one rather
# than promise an older system its libraries never ran on. Qt 6.4 itself runs on macOS 10.14 and
# later, and the core's std::filesystem needs 10.15.
if(CMAKE_OSX_DEPLOYMENT_TARGET)
  set(VORNIX_MACOS_MINIMUM "${CMAKE_OSX_DEPLOYMENT_TARGET}")
else()
  execute_process(COMMAND sw_vers -productVersion
    OUTPUT_VARIABLE host_macos OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[0-9]+" host_macos_major "${host_macos}")
  set(VORNIX_MACOS_MINIMUM "${host_macos_major}.0")
endif()
if(VORNIX_MACOS_MINIMUM VERSION_LESS 10.15)
  message(FATAL_ERROR "The agent needs macOS 10.15 or later (std::filesystem); "
                      "CMAKE_OSX_DEPLOYMENT_TARGET is ${VORNIX_MACOS_MINIMUM}")
endif()

# The icon, in every size the Finder and the Dock ask for, from the one the tray uses (256 px: the
# larger ones are scaled up from it).
set(icon_source "${PROJECT_SOURCE_DIR}/src/shell/resources/vornix-agent.png")
set(iconset "${CMAKE_CURRENT_BINARY_DIR}/vornix-agent.iconset")
set(icon "${CMAKE_CURRENT_BINARY_DIR}/vornix-agent.icns")
set(resize_commands "")
foreach(size 16 32 128 256 512)
  math(EXPR double_size "${size} * 2")
  list(APPEND resize_commands
    COMMAND sips -s format png -z ${size} ${size} "${icon_source}" --out "${iconset}/icon_${size}x${size}.png"
    COMMAND sips -s format png -z ${double_size} ${double_size} "${icon_source}"
            --out "${iconset}/icon_${size}x${size}@2x.png")
endforeach()
add_custom_command(
  OUTPUT "${icon}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${iconset}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${iconset}"
  ${resize_commands}
  COMMAND iconutil -c icns -o "${icon}" "${iconset}"
  DEPENDS "${icon_source}"
  COMMENT "Making the application icon"
  VERBATIM)
target_sources(vornix-agent PRIVATE "${icon}")
set_source_files_properties("${icon}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

if(VORNIX_BUILD_SHELL)
  set_target_properties(vornix-agent-tray vornix-agent-window PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "$<TARGET_BUNDLE_CONTENT_DIR:vornix-agent>/MacOS")
  # The bundle is only whole with both; building the application builds them.
  add_dependencies(vornix-agent vornix-agent-tray vornix-agent-window)
endif()
