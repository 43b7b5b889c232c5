# Puts one built-in plug-in together in its folder beside the program: its manifest, README and
# main script, with the script's library (when it has one) in front of the script, and the
# library's licence beside them.
#   cmake -DSOURCE=<plug-in folder> -DOUTPUT=<folder to make> [-DLIBRARY=<script>]
#         [-DLICENSE=<file> -DLICENSE_NAME=<name>] -P AssemblePlugin.cmake
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
file(COPY "${SOURCE}/manifest.json" "${SOURCE}/README.md" DESTINATION "${OUTPUT}")
file(READ "${SOURCE}/main.js" script)
if(LIBRARY)
  file(READ "${LIBRARY}" library)
  set(script "${library}\n${script}")
endif()
file(WRITE "${OUTPUT}/main.js" "${script}")
if(LICENSE)
  file(COPY_FILE "${LICENSE}" "${OUTPUT}/${LICENSE_NAME}")
endif()
