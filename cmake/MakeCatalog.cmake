# Writes the shipped plug-in catalogue into OUTPUT: each example plug-in of EXAMPLES packed as a
# ".halvenorplugin.zip" at the release path its entry names, and "catalog.json" listing them
# with their sizes and SHA-256 digests. The folder is laid out as a catalogue host serves it, so
# it can be served as it stands. Run with cmake -P.
#
# Each example: folder name, catalogue slug, publication date.
set(examples
  "BuildAndRun|build-and-run|2026-12-01T00:00:00Z"
  "Launcher|launcher|2026-12-01T00:00:00Z"
  "CompareFiles|compare-files|2026-12-01T00:00:00Z")

file(REMOVE_RECURSE ${OUTPUT}/download)
set(entries "")
foreach(line IN LISTS examples)
  string(REPLACE "|" ";" example "${line}")
  list(GET example 0 folder)
  list(GET example 1 slug)
  list(GET example 2 published)
  file(READ ${EXAMPLES}/${folder}.halvenorplugin/manifest.json manifest)
  string(JSON identifier GET "${manifest}" id)
  string(JSON title GET "${manifest}" name)
  string(JSON version GET "${manifest}" version)
  string(JSON api GET "${manifest}" apiVersion)
  string(JSON summary GET "${manifest}" description)
  string(JSON terminal ERROR_VARIABLE none GET "${manifest}" terminal)
  string(JSON commands ERROR_VARIABLE none GET "${manifest}" commands)

  # The same bytes from the same sources: fixed times, names in order.
  set(package ${OUTPUT}/download/plugins/${slug}/${version})
  set(packed ${OUTPUT}/${folder}.halvenorplugin.zip)
  file(GLOB_RECURSE members RELATIVE ${EXAMPLES} ${EXAMPLES}/${folder}.halvenorplugin/*)
  list(SORT members)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${packed} --format=zip "--mtime=2026-12-01 00:00:00 UTC" -- ${members}
                  WORKING_DIRECTORY ${EXAMPLES} RESULT_VARIABLE packing)
  if(NOT packing EQUAL 0)
    message(FATAL_ERROR "Could not pack ${folder}: ${packing}")
  endif()
  file(MAKE_DIRECTORY ${OUTPUT}/download/plugins/${slug})
  file(RENAME ${packed} ${package})
  file(SIZE ${package} size)
  file(SHA256 ${package} digest)

  set(terminalRun false)
  if(terminal STREQUAL "run")
    set(terminalRun true)
  endif()
  set(commandsQuery false)
  if(commands STREQUAL "query")
    set(commandsQuery true)
  endif()
  string(CONFIGURE [=[
    {
      "id": "@slug@",
      "identifier": "@identifier@",
      "slug": "@slug@",
      "title": "@title@",
      "shortDescription": "@summary@",
      "publisher": {"slug": "halvenor", "title": "Halvenor", "verified": true},
      "currentVersion": "@version@",
      "versions": [
        {
          "version": "@version@",
          "apiVersion": @api@,
          "sizeBytes": @size@,
          "sha256": "@digest@",
          "publishedAt": "@published@",
          "downloadURL": "https://catalog.invalid/download/plugins/@slug@/@version@",
          "capabilities": {"gitWrite": false, "networkHosts": [], "secretNames": [],
                           "terminalRun": @terminalRun@, "commandsQuery": @commandsQuery@}
        }
      ]
    }]=] entry @ONLY)
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "${entry}")
endforeach()

file(WRITE ${OUTPUT}/catalog.json "{\n  \"schemaVersion\": 1,\n  \"generatedAt\": \"2026-12-01T00:00:00Z\",\n  \"plugins\": [\n${entries}\n  ]\n}\n")
