// Finds the build system of the active folder and types its build, test and run lines into a
// terminal of that folder, where the person sees them run and can stop them. Finding it lists
// the folder once (a command query); typing needs the terminal consent. Both must come straight
// from a click, so a folder not yet looked at is looked at first and the click after runs.
(function () {
  'use strict';

  // The first whose file the folder holds wins: a CMake or Meson project often carries a
  // generated Makefile, a Cargo or Go one a package.json for its web parts, and a Makefile
  // written by hand is how its folder means to be built, whatever else it holds.
  var systems = [
    {file: 'CMakeLists.txt', name: 'CMake', build: 'cmake -S . -B build && cmake --build build',
     test: 'ctest --test-dir build --output-on-failure', run: null},
    {file: 'meson.build', name: 'Meson', build: 'meson setup build --reconfigure || meson setup build; meson compile -C build',
     test: 'meson test -C build', run: null},
    {file: 'Cargo.toml', name: 'Cargo', build: 'cargo build', test: 'cargo test', run: 'cargo run'},
    {file: 'go.mod', name: 'Go', build: 'go build ./...', test: 'go test ./...', run: 'go run .'},
    {file: 'GNUmakefile', name: 'make', build: 'make', test: 'make test', run: 'make run'},
    {file: 'Makefile', name: 'make', build: 'make', test: 'make test', run: 'make run'},
    {file: 'makefile', name: 'make', build: 'make', test: 'make test', run: 'make run'},
    {file: 'package.json', name: 'npm', build: 'npm run build', test: 'npm test', run: 'npm start'}
  ];
  var steps = [{id: 'build', title: 'Build', symbol: 'wrench.and.screwdriver'},
               {id: 'test', title: 'Test', symbol: 'checkmark'},
               {id: 'run', title: 'Run', symbol: 'play.fill'}];

  var found = {};   // folder path -> system, or null when it has none
  var note = '';

  function activeFolder() {
    var folders = halvenor.workspaceFolders();
    for (var i = 0; i < folders.length; i++)
      if (folders[i].isActive) return folders[i].path;
    return halvenor.folderRoot() || null;
  }

  function allowed() {
    return halvenor.canRunQuery() && halvenor.canRunInTerminal();
  }

  // An npm project builds, tests and starts only through the scripts its package.json has
  // ("npm start" also runs "node server.js" when there is one).
  function npmSteps(system, manifest, names) {
    var scripts = {};
    try { scripts = JSON.parse(manifest).scripts || {}; } catch (e) {}
    return {name: system.name, build: scripts.build ? system.build : null, test: scripts.test ? system.test : null,
            run: scripts.start || names.indexOf('server.js') !== -1 ? system.run : null};
  }

  function systemOf(names, manifest) {
    for (var i = 0; i < systems.length; i++)
      if (names.indexOf(systems[i].file) !== -1)
        return systems[i].name === 'npm' ? npmSteps(systems[i], manifest, names) : systems[i];
    return null;
  }

  // After a look that a step asked for, that step is the one to press again.
  function look(folder, step) {
    note = 'Looking at ' + folder + '…';
    halvenor.refreshPanels();
    Promise.all([
      halvenor.runQuery({command: 'ls', arguments: ['-1A'], folder: folder}),
      halvenor.runQuery({command: 'cat', arguments: ['package.json'], folder: folder})
    ]).then(function (results) {
      var listing = results[0], manifest = results[1];
      found[folder] = listing.status === 0
        ? systemOf(listing.stdout.split('\n'), manifest.status === 0 ? manifest.stdout : '') : null;
      var system = found[folder];
      note = !system ? 'No build system found in ' + folder + '.'
           : step && system[step] ? 'Found ' + system.name + '. Press ' + titleOf(step) + ' again to run “' + system[step] + '”.'
           : 'Found ' + system.name + '.';
      halvenor.refreshPanels();
    }, function (reason) {
      // Without the consent the panel already says where to give it.
      note = halvenor.canRunQuery() ? String(reason) : '';
      halvenor.refreshPanels();
    });
  }

  function titleOf(step) {
    for (var i = 0; i < steps.length; i++)
      if (steps[i].id === step) return steps[i].title;
    return step;
  }

  function perform(step) {
    var folder = activeFolder();
    if (!folder) {
      note = 'Open a folder first.';
      halvenor.refreshPanels();
      return;
    }
    if (!(folder in found)) {
      look(folder, step);
      return;
    }
    var system = found[folder];
    if (!system || !system[step]) {
      note = system ? system.name + ' has no ' + step + ' step here.' : 'No build system found in ' + folder + '.';
      halvenor.refreshPanels();
      return;
    }
    note = '';
    try {
      halvenor.runInTerminal({commands: system[step], folder: folder, name: 'Build and Run'});
    } catch (error) {
      note = halvenor.canRunInTerminal() ? String(error.message || error) : '';
    }
    halvenor.refreshPanels();
  }

  steps.forEach(function (step) {
    halvenor.addCommand(step.id, step.title, function () { perform(step.id); });
  });

  halvenor.addPanel({
    id: 'buildandrun',
    title: 'Build and Run',
    symbol: 'wrench.and.screwdriver',
    render: function () {
      var folder = activeFolder();
      var blocks = [{type: 'heading', text: 'Build and Run'}];
      if (!folder) return blocks.concat([{type: 'text', text: 'Open a folder to build it.'}]);
      if (!(folder in found)) {
        blocks.push({type: 'text', text: 'Find how ' + folder + ' is built.'});
        blocks.push({type: 'button', id: 'look', title: 'Find Build System', prominent: true});
      } else if (found[folder]) {
        blocks.push({type: 'text', text: found[folder].name + ' project in ' + folder});
        steps.forEach(function (step) {
          blocks.push({type: 'button', id: step.id, title: step.title, symbol: step.symbol,
                       prominent: step.id === 'build', enabled: !!found[folder][step.id]});
        });
      }
      if (note) blocks.push({type: 'text', text: note});
      if (!allowed())
        blocks.push({type: 'text', text: 'Allow running commands and reading their output for Build and Run in Manage Plugins.'});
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
