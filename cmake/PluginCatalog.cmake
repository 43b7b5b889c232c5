# The reviewed plug-in catalogue: the host that serves it with the release paths, and the host
# those paths redirect downloads to. A build that names no catalogue host reads the catalogue
# the program ships instead (the example plug-ins, packed by MakeCatalog.cmake), from
# "share/halvenor/Catalog" or, run from the build tree, from "Catalog" beside the program.
set(HALVENOR_CATALOG_HOST "" CACHE STRING "Host name of the plug-in catalogue (none: the shipped one)")
set(HALVENOR_DOWNLOAD_HOST "" CACHE STRING "Host name that plug-in release downloads come from")
string(TOLOWER "${HALVENOR_CATALOG_HOST}" halvenor_catalog_host)
string(TOLOWER "${HALVENOR_DOWNLOAD_HOST}" halvenor_download_host)
target_compile_definitions(halvenor_core PRIVATE
  HALVENOR_CATALOG_HOST="${halvenor_catalog_host}"
  HALVENOR_DOWNLOAD_HOST="${halvenor_download_host}")

# The host of the agent model catalogue ("/agents/profiles.json" over https); a build that names
# none offers the built-in lists of models and efforts only.
set(HALVENOR_AGENT_PROFILE_HOST "" CACHE STRING "Host name of the agent model catalogue (none: the built-in lists)")
if(HALVENOR_AGENT_PROFILE_HOST)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/Core/Agent/AgentProfileCatalog.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS HALVENOR_AGENT_PROFILE_HOST="${HALVENOR_AGENT_PROFILE_HOST}")
endif()

file(GLOB_RECURSE halvenor_example_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugins/examples/*)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/Catalog/catalog.json
  COMMAND ${CMAKE_COMMAND} -DEXAMPLES=${PROJECT_SOURCE_DIR}/plugins/examples -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/Catalog
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeCatalog.cmake
  DEPENDS ${halvenor_example_sources} ${PROJECT_SOURCE_DIR}/cmake/MakeCatalog.cmake
  COMMENT "Packing the example plug-ins into the shipped catalogue beside the program"
  VERBATIM)
add_custom_target(halvenor_catalog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/Catalog/catalog.json)
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Catalog/ DESTINATION ${CMAKE_INSTALL_DATADIR}/halvenor/Catalog)

# The product's home page and its store listing, linked from the welcome screen and the share
# text; a build that names none shows no such link.
set(HALVENOR_SITE_URL "" CACHE STRING "The product's home page (none: no link to it)")
set(HALVENOR_STORE_URL "" CACHE STRING "The program's listing in a software store (none: no link to it)")
target_compile_definitions(halvenor_core PRIVATE
  HALVENOR_SITE_URL="${HALVENOR_SITE_URL}"
  HALVENOR_STORE_URL="${HALVENOR_STORE_URL}")
