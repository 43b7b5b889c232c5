// JSON formatting that writes back what it read: numbers, strings and escapes stay as they are
// written and keys keep their order, which a round trip through JSON.parse would not promise
// (long numbers are rounded, integer-like keys move to the front). Containers are kept on
// stacks rather than by recursion, so that deep nesting cannot exhaust the engine's stack.
(function () {
  'use strict';

  // Deeper than this, the indentation alone would make the formatted text too large to hold.
  var deepestFormatted = 1000;

  function where(text, at) {
    var line = 1, lineStart = 0;
    for (var i = text.indexOf('\n'); i !== -1 && i < at; i = text.indexOf('\n', i + 1)) {
      line++;
      lineStart = i + 1;
    }
    return 'line ' + line + ', column ' + (at - lineStart + 1);
  }

  // Thrown as plain text: the notice shows it as it stands, without a line of this script.
  function failure(text, at, message) {
    return message + ' at ' + where(text, at) + '.';
  }

  var scalar = /"(?:[^"\\\u0000-\u001f]|\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4}))*"|-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null/y;
  var blank = /[ \t\n\r]*/y;

  function skipBlank(text, at) {
    blank.lastIndex = at;
    blank.exec(text);
    return blank.lastIndex;
  }

  function describe(text, at) {
    if (at >= text.length) return 'The text ends too early';
    var c = text[at];
    if (c === '"') return 'A string is not closed or holds a character that must be escaped';
    return 'Unexpected ' + JSON.stringify(c);
  }

  function tooDeep() {
    return 'This JSON is nested more than ' + counted(deepestFormatted)
           + ' levels deep, too deep to format; Minify JSON still works on it.';
  }

  function counted(number) {
    return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  // What the parser looks for next.
  var value = 0, valueOrClose = 1, key = 2, keyOrClose = 3, next = 4;

  // Reads `text` as one JSON value and tells `sink` what it holds, in order: open('[' or '{'),
  // key(written key), scalar(written value), close(']' or '}'); keys and scalars exactly as they
  // are written. Throws with the place of the first fault, or when the nesting passes `deepest`.
  function parse(text, sink, deepest) {
    var closers = [], at = skipBlank(text, 0), expect = value, done = false;
    while (!done) {
      var c = text[at], closer = closers[closers.length - 1];
      if (expect === next) {
        if (!closer) {
          done = true;
          continue;
        }
        if (c === ',') {
          expect = closer === ']' ? value : key;
        } else if (c === closer) {
          sink.close(closers.pop());
        } else {
          throw failure(text, at, describe(text, at) + ", where ',' or '" + closer + "' should follow a value");
        }
        at = skipBlank(text, at + 1);
      } else if ((expect === keyOrClose || expect === valueOrClose) && c === closer) {
        sink.close(closers.pop());
        at = skipBlank(text, at + 1);
        expect = next;
      } else if (expect === key || expect === keyOrClose) {
        scalar.lastIndex = at;
        var written = c === '"' ? scalar.exec(text) : null;
        if (!written) throw failure(text, at, describe(text, at) + ', where a key in double quotes should be');
        at = skipBlank(text, scalar.lastIndex);
        if (text[at] !== ':') throw failure(text, at, describe(text, at) + ", where ':' should follow a key");
        sink.key(written[0]);
        at = skipBlank(text, at + 1);
        expect = value;
      } else if (c === '[' || c === '{') {
        if (closers.length >= deepest) throw tooDeep();
        sink.open(c);
        closers.push(c === '[' ? ']' : '}');
        at = skipBlank(text, at + 1);
        expect = c === '[' ? valueOrClose : keyOrClose;
      } else {
        scalar.lastIndex = at;
        var found = scalar.exec(text);
        if (!found) throw failure(text, at, describe(text, at) + ', where a value should be');
        sink.scalar(found[0]);
        at = skipBlank(text, scalar.lastIndex);
        expect = next;
      }
    }
    if (at < text.length) throw failure(text, at, describe(text, at) + ' after the end of the JSON value');
  }

  // A sink that writes the value back: `indent` spaces a level, or on one line without any
  // space when 0.
  function writer(indent) {
    var out = [], firsts = [], afterKey = false;
    function startItem() {
      if (afterKey) {
        afterKey = false;
        return;
      }
      var depth = firsts.length;
      if (!depth) return;
      if (!firsts[depth - 1]) out.push(',');
      firsts[depth - 1] = false;
      if (indent) out.push('\n' + ' '.repeat(indent * depth));
    }
    return {
      open: function (c) { startItem(); out.push(c); firsts.push(true); },
      close: function (c) {
        var empty = firsts.pop();
        if (!empty && indent) out.push('\n' + ' '.repeat(indent * firsts.length));
        out.push(c);
      },
      key: function (k) { startItem(); out.push(k, indent ? ': ' : ':'); afterKey = true; },
      scalar: function (s) { startItem(); out.push(s); },
      text: function () { return out.join(''); }
    };
  }

  // A sink that keeps the value as a tree: {items} for an array, {keys, values} for an object,
  // the written text for anything else.
  function tree() {
    var root = null, stack = [], pending = null;
    function place(v) {
      var top = stack[stack.length - 1];
      if (!top) root = v;
      else if (top.items) top.items.push(v);
      else { top.keys.push(pending); top.values.push(v); }
    }
    return {
      open: function (c) { var v = c === '[' ? {items: []} : {keys: [], values: []}; place(v); stack.push(v); },
      close: function () { stack.pop(); },
      key: function (k) { pending = k; },
      scalar: place,
      root: function () { return root; }
    };
  }

  // Tells `sink` what `root` holds, every object's keys in ascending order (by their text, then
  // as written).
  function replaySorted(root, sink) {
    var stack = [{value: root, keys: null, children: null, next: 0}];
    while (stack.length) {
      var frame = stack[stack.length - 1];
      if (typeof frame.value === 'string') {
        sink.scalar(frame.value);
        stack.pop();
        continue;
      }
      if (!frame.children) {
        var v = frame.value;
        sink.open(v.items ? '[' : '{');
        if (v.items) {
          frame.children = v.items;
        } else {
          var order = v.keys.map(function (k, index) { return {name: JSON.parse(k), index: index}; });
          order.sort(function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : a.index - b.index; });
          frame.keys = order.map(function (o) { return v.keys[o.index]; });
          frame.children = order.map(function (o) { return v.values[o.index]; });
        }
      }
      if (frame.next < frame.children.length) {
        if (frame.keys) sink.key(frame.keys[frame.next]);
        stack.push({value: frame.children[frame.next++], keys: null, children: null, next: 0});
      } else {
        sink.close(frame.keys ? '}' : ']');
        stack.pop();
      }
    }
  }

  var formats = {
    format: function (text) { var w = writer(2); parse(text, w, deepestFormatted); return w.text(); },
    minify: function (text) { var w = writer(0); parse(text, w, Infinity); return w.text(); },
    sortKeys: function (text) {
      var t = tree(), w = writer(2);
      parse(text, t, deepestFormatted);
      replaySorted(t.root(), w);
      return w.text();
    }
  };

  // The selection, or the whole document when nothing is selected, replaced in one edit.
  function rewrite(format) {
    if (halvenor.isReadOnly()) throw 'This document cannot be changed.';
    var range = halvenor.selectionRange();
    var whole = !range.length;
    var location = whole ? 0 : range.location, length = whole ? halvenor.length() : range.length;
    var text = whole ? halvenor.text() : halvenor.getRange(location, length);
    var result = format(text);
    if (whole && /\n$/.test(text)) result += '\n';
    if (result !== text) halvenor.replaceRange(location, length, result);
  }

  halvenor.addCommand('format', 'Format JSON', function () { rewrite(formats.format); });
  halvenor.addCommand('minify', 'Minify JSON', function () { rewrite(formats.minify); });
  halvenor.addCommand('sortKeys', 'Sort Keys', function () { rewrite(formats.sortKeys); });
})();
