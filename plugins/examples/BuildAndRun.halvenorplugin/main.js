// Finds the build system of the active folder and types its build, test and run lines into a
// terminal of that folder, where the person sees them run and can stop them. Finding it lists
// the folder once (a command query); typing needs the terminal consent. Both must come straight
// from a click, so a folder not yet looked at is looked at first and the click after runs.
(function () {
  'use strict';

  // The first whose file the folder holds wins: a CMake or Meson project often carries a
  // generated Makefile, and a Cargo or Go one a package.json for its web parts.
  var systems = [
    {file: 'CMakeLists.txt', name: 'CMake', build: 'cmake -S . -B build && cmake --build build',
     test: 'ctest --test-dir build --output-on-failure', run: null},
    {file: 'meson.build', name: 'Meson', build: 'meson setup build --reconfigure || meson setup build; meson compile -C build',
     test: 'meson test -C build', run: null},
    {file: 'Cargo.toml', name: 'Cargo', build: 'cargo build', test: 'cargo test', run: 'cargo run'},
    {file: 'go.mod', name: 'Go', build: 'go build ./...', test: 'go test ./...', run: 'go run .'},
    {file: 'package.json', name: 'npm', build: 'npm run build', test: 'npm test', run: 'npm start'},
    {file: 'GNUmakefile', name: 'make', build: 'make', test: 'make test', run: 'make run'},
    {file: 'Makefile', name: 'make', build: 'make', test: 'make test', run: 'make run'},
    {file: 'makefile', name: 'make', build: 'make', test: 'make test', run: 'make run'}
  ];
  var steps = [{id: 'build', title: 'Build'}, {id: 'test', title: 'Test'}, {id: 'run', title: 'Run'}];

  var found = {};   // folder path -> system, or null when it has none
  var note = '';

  function activeFolder() {
    var folders = halvenor.workspaceFolders();
    for (var i = 0; i < folders.length; i++)
      if (folders[i].isActive) return folders[i].path;
    return halvenor.folderRoot() || null;
  }

  function systemOf(names) {
    for (var i = 0; i < systems.length; i++)
      if (names.indexOf(systems[i].file) !== -1) return systems[i];
    return null;
  }

  function look(folder) {
    note = 'Looking at ' + folder + '…';
    halvenor.refreshPanels();
    halvenor.runQuery({command: 'ls', arguments: ['-1A'], folder: folder}).then(function (result) {
      found[folder] = result.status === 0 ? systemOf(result.stdout.split('\n')) : null;
      note = found[folder] ? 'Found ' + found[folder].name + '.'
                           : 'No build system found in ' + folder + '.';
      halvenor.refreshPanels();
    }, function (reason) {
      note = String(reason);
      halvenor.refreshPanels();
    });
  }

  function perform(step) {
    var folder = activeFolder();
    if (!folder) {
      note = 'Open a folder first.';
      halvenor.refreshPanels();
      return;
    }
    if (!(folder in found)) {
      look(folder);
      return;
    }
    var system = found[folder];
    if (!system || !system[step]) {
      note = system ? system.name + ' has no ' + step + ' step here.' : 'No build system found in ' + folder + '.';
      halvenor.refreshPanels();
      return;
    }
    note = '';
    halvenor.runInTerminal({commands: system[step], folder: folder, name: 'Build and Run'});
  }

  steps.forEach(function (step) {
    halvenor.addCommand(step.id, step.title, function () { perform(step.id); });
  });

  halvenor.addPanel({
    id: 'buildandrun',
    title: 'Build and Run',
    symbol: 'hammer',
    render: function () {
      var folder = activeFolder();
      var blocks = [{type: 'heading', text: 'Build and Run'}];
      if (!folder) return blocks.concat([{type: 'text', text: 'Open a folder to build it.'}]);
      if (!(folder in found)) {
        blocks.push({type: 'text', text: 'Find how ' + folder + ' is built.'});
        blocks.push({type: 'button', id: 'look', title: 'Find Build System', prominent: true});
      } else if (found[folder]) {
        blocks.push({type: 'text', text: found[folder].name + ' project in ' + folder});
        blocks.push({type: 'actions', actions: steps.map(function (step) {
          return {id: step.id, title: step.title, symbol: step.id === 'run' ? 'play' : step.id === 'test' ? 'checkmark' : 'hammer',
                  enabled: !!found[folder][step.id]};
        })});
      }
      if (note) blocks.push({type: 'text', text: note});
      if (!halvenor.canRunInTerminal())
        blocks.push({type: 'text', text: 'Allow running commands for Build and Run in Manage Plugins.'});
      return blocks;
    },
    onSelect: function (id) {
      if (id === 'look') {
        var folder = activeFolder();
        if (folder) look(folder);
        return;
      }
      perform(id);
    }
  });
})();
