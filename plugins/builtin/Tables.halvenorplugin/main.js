// CSV and TSV files as a preview table: the first record is the header row, the next 2,000 the
// rows shown; the rest are only counted.
(function () {
  'use strict';

  var shownRows = 2000;

  function separatorOfCSV(text) {
    var end = text.indexOf('\n');
    var first = end === -1 ? text : text.slice(0, end);
    var commas = first.split(',').length, semicolons = first.split(';').length;
    return semicolons > commas ? ';' : ',';
  }

  // One "1,234"-style number, whatever the engine's locale.
  function counted(number) {
    return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  // The quoted field that opens at `at`: its text and where it ends; none when it is never
  // closed.
  function quotedField(text, at) {
    var field = '', from = at + 1;
    for (;;) {
      var next = text.indexOf('"', from);
      if (next === -1)
        return null;
      field += text.slice(from, next);
      if (text.charCodeAt(next + 1) !== 34)
        return {text: field, end: next + 1};
      field += '"';
      from = next + 2;
    }
  }

  // The records of `text` split at `separator`, each a list of cell texts; `kept` records are
  // kept and the others only counted. `openQuoteLine` is the line of a quote never closed,
  // read as an ordinary character.
  function readRecords(text, separator, kept) {
    var records = [], count = 0, record = [], field = '', at = 0, line = 1;
    var length = text.length, openQuoteLine = 0, started = false;
    function endRecord() {
      record.push(field);
      field = '';
      if (count < kept) records.push(record);
      count++;
      record = [];
      started = false;
    }
    while (at < length) {
      var c = text.charCodeAt(at);
      if (c === 34 /* " */ && field === '') {
        var quoted = quotedField(text, at);
        if (quoted) {
          field = quoted.text;
          at = quoted.end;
          line += (field.match(/\n/g) || []).length;
          started = true;
          continue;
        }
        // A quote never closed would take the rest of the file into one field: it is read as an
        // ordinary character instead, and the table says where it stands.
        openQuoteLine = line;
      }
      // Up to the next separator or line end, taken in one slice.
      var stop = at;
      while (stop < length) {
        var d = text.charCodeAt(stop);
        if (d === 10 || d === 13 || text[stop] === separator) break;
        stop++;
      }
      field += text.slice(at, stop);
      started = started || stop > at;
      at = stop;
      if (at >= length) break;
      if (text[at] === separator) {
        record.push(field);
        field = '';
        started = true;
        at++;
      } else {
        if (text.charCodeAt(at) === 13 && text.charCodeAt(at + 1) === 10) at++;
        at++;
        line++;
        if (started || record.length) endRecord();
      }
    }
    if (started || record.length || field) endRecord();
    return {records: records, count: count, openQuoteLine: openQuoteLine};
  }

  function cells(record) {
    return record.map(function (text) { return text ? [{text: text}] : []; });
  }

  function tableOf(text, separator) {
    var read = readRecords(text, separator, shownRows + 1);
    if (!read.count)
      return [{type: 'paragraph', spans: [{text: 'This file holds no rows.'}], source: 0}];
    var rows = read.records.slice(1).map(cells);
    var blocks = [{type: 'table', headers: cells(read.records[0]), rows: rows, source: 0}];
    var total = read.count - 1;
    if (total > shownRows)
      blocks.push({type: 'paragraph', spans: [{text: 'Showing ' + counted(shownRows) + ' of ' + counted(total) + ' rows.'}]});
    if (read.openQuoteLine)
      blocks.push({type: 'paragraph', spans: [{text: 'The quote that opens a field on line ' + counted(read.openQuoteLine)
        + ' is never closed; it is shown as it stands.'}]});
    return blocks;
  }

  halvenor.addPreview({id: 'csv', title: 'CSV', extensions: ['csv'],
                       render: function (text) { return tableOf(text, separatorOfCSV(text)); }});
  halvenor.addPreview({id: 'tsv', title: 'TSV', extensions: ['tsv'],
                       render: function (text) { return tableOf(text, '\t'); }});
})();
