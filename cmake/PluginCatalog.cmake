# The reviewed plug-in catalogue: the host that serves it with the release paths, and the host
# those paths redirect downloads to. A build that names no catalogue host reads the catalogue
# shipped in catalog/ instead, from "share/halvenor/Catalog" or, run from the build tree, from
# "Catalog" beside the program.
set(HALVENOR_CATALOG_HOST "" CACHE STRING "Host name of the plug-in catalogue (none: the shipped one)")
set(HALVENOR_DOWNLOAD_HOST "" CACHE STRING "Host name that plug-in release downloads come from")
string(TOLOWER "${HALVENOR_CATALOG_HOST}" halvenor_catalog_host)
string(TOLOWER "${HALVENOR_DOWNLOAD_HOST}" halvenor_download_host)
target_compile_definitions(halvenor_core PRIVATE
  HALVENOR_CATALOG_HOST="${halvenor_catalog_host}"
  HALVENOR_DOWNLOAD_HOST="${halvenor_download_host}")

add_custom_target(halvenor_catalog ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/catalog ${CMAKE_CURRENT_BINARY_DIR}/Catalog
  COMMENT "Placing the shipped plug-in catalogue beside the program")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/catalog/ DESTINATION ${CMAKE_INSTALL_DATADIR}/halvenor/Catalog)

# The product's home page and its store listing, linked from the welcome screen and the share
# text; a build that names none shows no such link.
set(HALVENOR_SITE_URL "" CACHE STRING "The product's home page (none: no link to it)")
set(HALVENOR_STORE_URL "" CACHE STRING "The program's listing in a software store (none: no link to it)")
target_compile_definitions(halvenor_core PRIVATE
  HALVENOR_SITE_URL="${HALVENOR_SITE_URL}"
  HALVENOR_STORE_URL="${HALVENOR_STORE_URL}")
