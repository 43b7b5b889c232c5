// Compares the active document with a file named in the panel, or two named files, and shows
// the differences in the window's diff view. A file is read by opening it, so what is compared
// is the text as the editor holds it, unsaved changes included.
(function () {
  'use strict';

  // Past this many lines on both sides the comparison table would take too long to fill.
  var largestProduct = 4000000;
  var context = 3;
  var paths = {first: '', second: '', other: ''};
  var note = '';

  function linesOf(text) {
    if (text === '') return [];
    var lines = text.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  // The edit script of the longest common subsequence: ' ', '-' and '+' per line, in order.
  function script(a, b) {
    var n = a.length, m = b.length, width = m + 1;
    var table = new Uint32Array((n + 1) * width);
    for (var i = n - 1; i >= 0; i--)
      for (var j = m - 1; j >= 0; j--)
        table[i * width + j] = a[i] === b[j] ? table[(i + 1) * width + j + 1] + 1
                                             : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    var ops = [];
    i = 0; j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[i] === b[j]) { ops.push([' ', a[i]]); i++; j++; }
      else if (j < m && (i === n || table[i * width + j + 1] >= table[(i + 1) * width + j])) { ops.push(['+', b[j]]); j++; }
      else { ops.push(['-', a[i]]); i++; }
    }
    return ops;
  }

  function unified(a, b, nameA, nameB) {
    var ops = script(a, b);
    var hunks = [], at = 0;
    while (at < ops.length) {
      while (at < ops.length && ops[at][0] === ' ') at++;
      if (at === ops.length) break;
      var start = Math.max(0, at - context), end = at;
      // A hunk runs on while the next change is within two contexts of the last one.
      for (var k = at; k < ops.length; k++)
        if (ops[k][0] !== ' ') end = k;
        else if (k - end > 2 * context) break;
      var stop = Math.min(ops.length, end + context + 1);
      hunks.push([start, stop]);
      at = stop;
    }
    var out = ['--- ' + nameA, '+++ ' + nameB];
    var lineA = 1, lineB = 1, cursor = 0;
    hunks.forEach(function (hunk) {
      for (; cursor < hunk[0]; cursor++) {
        if (ops[cursor][0] !== '+') lineA++;
        if (ops[cursor][0] !== '-') lineB++;
      }
      var body = [], countA = 0, countB = 0;
      for (; cursor < hunk[1]; cursor++) {
        var op = ops[cursor];
        body.push(op[0] + op[1]);
        if (op[0] !== '+') countA++;
        if (op[0] !== '-') countB++;
      }
      out.push('@@ -' + (countA ? lineA : lineA - 1) + ',' + countA + ' +' + (countB ? lineB : lineB - 1) + ',' + countB + ' @@');
      out = out.concat(body);
      lineA += countA;
      lineB += countB;
    });
    return hunks.length ? out.join('\n') + '\n' : '';
  }

  // Opens the file and reads it as the editor now holds it.
  function read(path) {
    halvenor.openFile(path);
    return {name: halvenor.fileName(), path: halvenor.filePath() || path, text: halvenor.text()};
  }

  function compare(left, right) {
    var a = linesOf(left.text), b = linesOf(right.text);
    if (a.length * b.length > largestProduct) {
      note = 'These files are too long to compare here.';
      return;
    }
    var patch = unified(a, b, left.path, right.path);
    if (!patch) {
      note = left.name + ' and ' + right.name + ' are the same.';
      return;
    }
    note = '';
    halvenor.openDiff({key: left.path + '\n' + right.path, name: left.name + ' ↔ ' + right.name, patch: patch,
                       label: 'Compare Files'});
  }

  function attempt(work) {
    try { work(); } catch (error) { note = String(error && error.message || error); }
    halvenor.refreshPanels();
  }

  function compareActiveWith(path) {
    attempt(function () {
      if (!halvenor.filePath()) throw new Error('Open the file to compare first.');
      var left = {name: halvenor.fileName(), path: halvenor.filePath(), text: halvenor.text()};
      compare(left, read(path));
    });
  }

  function compareTwo() {
    attempt(function () {
      if (!paths.first || !paths.second) throw new Error('Name both files first.');
      var left = read(paths.first);
      compare(left, read(paths.second));
    });
  }

  halvenor.addCommand('compareWith', 'Compare Active File With…', function () {
    attempt(function () {
      if (!paths.other) throw new Error('Name the file to compare with in the Compare Files panel.');
      compareActiveWith(paths.other);
    });
  });

  halvenor.addPanel({
    id: 'comparefiles',
    title: 'Compare Files',
    symbol: 'rectangle.split.2x1',
    render: function () {
      var blocks = [
        {type: 'heading', text: 'Compare Files'},
        {type: 'text', text: 'A path is taken from the open folder unless it starts with "/".'},
        {type: 'field', id: 'other', label: 'Compare the active file with', placeholder: 'path of a file',
         value: paths.other, submit: 'Compare'},
        {type: 'field', id: 'first', label: 'Or compare two files', placeholder: 'first file', value: paths.first,
         submit: 'Set'},
        {type: 'field', id: 'second', label: '', placeholder: 'second file', value: paths.second, submit: 'Compare'}
      ];
      if (note) blocks.push({type: 'text', text: note, style: 'primary'});
      return blocks;
    },
    onChange: function (id, value) { paths[id] = value; },
    onSubmit: function (id, value) {
      paths[id] = value;
      if (id === 'other') compareActiveWith(value);
      else if (id === 'second') compareTwo();
      else halvenor.refreshPanels();
    }
  });
})();
