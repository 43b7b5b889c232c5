// Lists what a project can start: the scripts of its package.json, the targets of its
// Makefile and its executable scripts, and starts the one clicked in a terminal of the
// folder. The lists come from reading the folder on request (command queries), asked all at
// once since an await ends the click that allowed them.
(function () {
  'use strict';

  var entries = null;   // [{id, title, detail, line}] of the last scan
  var scanned = null;   // the folder they are of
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

  function quoted(word) {
    return /^[A-Za-z0-9_.\/:@%+=-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  function packageScripts(result) {
    if (result.status !== 0) return [];
    var scripts;
    try { scripts = JSON.parse(result.stdout).scripts; } catch (e) { return []; }
    if (!scripts || typeof scripts !== 'object') return [];
    return Object.keys(scripts).map(function (name) {
      return {id: 'npm:' + name, title: name, detail: 'npm run · ' + String(scripts[name]), line: 'npm run ' + quoted(name)};
    });
  }

  // Targets of the rules written in the Makefile itself, not its pattern or special rules.
  function makeTargets(result) {
    if (result.status !== 0) return [];
    var seen = {}, targets = [];
    result.stdout.split('\n').forEach(function (line) {
      var match = /^([A-Za-z0-9][A-Za-z0-9_.\/-]*)\s*:(?!=)/.exec(line);
      if (match && !seen[match[1]]) {
        seen[match[1]] = true;
        targets.push({id: 'make:' + match[1], title: match[1], detail: 'make target', line: 'make ' + quoted(match[1])});
      }
    });
    return targets;
  }

  function executables(result) {
    if (result.status !== 0) return [];
    return result.stdout.split('\n').filter(function (path) { return path.length > 0; }).sort().map(function (path) {
      var relative = path.replace(/^\.\//, '');
      return {id: 'exec:' + relative, title: relative, detail: 'executable', line: './' + quoted(relative)};
    });
  }

  function scan(folder) {
    note = 'Reading ' + folder + '…';
    halvenor.refreshPanels();
    var read = function (command, args) {
      return halvenor.runQuery({command: command, arguments: args, folder: folder}).catch(function (reason) {
        // Without the consent the panel already says where to give it.
        note = halvenor.canRunQuery() ? String(reason) : '';
        return {status: -1, stdout: ''};
      });
    };
    Promise.all([
      read('cat', ['package.json']),
      read('cat', ['Makefile']),
      read('find', ['.', '-maxdepth', '2', '-type', 'f', '-perm', '-u+x', '-not', '-path', './.git/*',
                    '-not', '-path', './node_modules/*'])
    ]).then(function (results) {
      // Refused for want of the consent, nothing was read: the folder is still to be looked at.
      if (!halvenor.canRunQuery()) {
        note = '';
        halvenor.refreshPanels();
        return;
      }
      entries = packageScripts(results[0]).concat(makeTargets(results[1]), executables(results[2]));
      scanned = folder;
      if (note.indexOf('Reading') === 0) note = entries.length ? '' : 'Nothing to start in ' + folder + '.';
      halvenor.refreshPanels();
    });
  }

  halvenor.addPanel({
    id: 'launcher',
    title: 'Launcher',
    symbol: 'play.fill',
    render: function () {
      var folder = activeFolder();
      var blocks = [{type: 'heading', text: 'Launcher'}];
      if (!folder) return blocks.concat([{type: 'text', text: 'Open a folder to see what it starts.'}]);
      blocks.push({type: 'button', id: 'scan', title: scanned === folder ? 'Read Again' : 'Find What It Starts',
                   prominent: scanned !== folder});
      if (scanned === folder && entries.length)
        blocks.push({type: 'rows', rows: entries.map(function (entry) {
          return {id: entry.id, title: entry.title, detail: entry.detail, symbol: 'play.fill'};
        })});
      if (note) blocks.push({type: 'text', text: note});
      if (!allowed())
        blocks.push({type: 'text', text: 'Allow running commands and reading their output for Launcher in Manage Plugins.'});
      return blocks;
    },
    onSelect: function (id) {
      var folder = activeFolder();
      if (!folder) return;
      if (id === 'scan') {
        scan(folder);
        return;
      }
      for (var i = 0; entries && i < entries.length; i++)
        if (entries[i].id === id) {
          try {
            halvenor.runInTerminal({commands: entries[i].line, folder: scanned, name: entries[i].title});
            note = '';
          } catch (error) {
            note = halvenor.canRunInTerminal() ? String(error.message || error) : '';
          }
          halvenor.refreshPanels();
          return;
        }
    }
  });
})();
