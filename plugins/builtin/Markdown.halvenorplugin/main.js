// Markdown as preview blocks. markdown-it (put in front of this script when the plug-in is
// built) parses the text; its block tokens become the preview's blocks, each with the UTF-16
// offset of the line it starts on, so that a preview beside the text can follow the caret.
(function () {
  'use strict';

  // markdown-it's default rules (CommonMark with tables and strikethrough); raw HTML comes as
  // its own blocks, shown as HTML source rather than as stray text in a paragraph.
  var markdown = markdownit({html: true});

  function lineStarts(text) {
    var starts = [0];
    for (var at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1))
      starts.push(at + 1);
    return starts;
  }

  // Only the styles that are on, as the block model reads a missing one as off.
  function spansOf(inline) {
    var spans = [], bold = 0, italic = 0, strike = 0, link = null;
    function add(text, code, target) {
      if (!text)
        return;
      var span = {text: text};
      if (bold) span.bold = true;
      if (italic) span.italic = true;
      if (strike) span.strike = true;
      if (code) span.code = true;
      if (target || link) span.link = target || link;
      spans.push(span);
    }
    var children = inline && inline.children ? inline.children : [];
    for (var i = 0; i < children.length; i++) {
      var t = children[i];
      switch (t.type) {
      case 'text': case 'html_inline': add(t.content, false); break;
      case 'code_inline': add(t.content, true); break;
      case 'softbreak': add(' ', false); break;
      case 'hardbreak': add('\n', false); break;
      case 'strong_open': bold++; break;
      case 'strong_close': bold--; break;
      case 'em_open': italic++; break;
      case 'em_close': italic--; break;
      case 's_open': strike++; break;
      case 's_close': strike--; break;
      case 'link_open': link = t.attrGet('href'); break;
      case 'link_close': link = null; break;
      // A picture the preview does not draw: its alt text, linked to it.
      case 'image': add(t.content || t.attrGet('src'), false, t.attrGet('src')); break;
      }
    }
    return spans;
  }

  // A table's header row of empty cells is a table without a header.
  function readTable(tokens, i) {
    var table = {type: 'table', headers: [], rows: []}, row = null, inHead = false;
    for (; i < tokens.length && tokens[i].type !== 'table_close'; i++) {
      var t = tokens[i];
      if (t.type === 'thead_open') inHead = true;
      else if (t.type === 'thead_close') inHead = false;
      else if (t.type === 'tr_open') row = [];
      else if (t.type === 'inline') row.push(spansOf(t));
      else if (t.type === 'tr_close') {
        if (!inHead) table.rows.push(row);
        else if (row.some(function (cell) { return cell.length > 0; })) table.headers = row;
      }
    }
    return {node: table, next: i + 1};
  }

  // "[ ] " or "[x] " at the start of an item's first line makes it a task.
  function readTask(item) {
    var first = item.spans[0];
    var task = first && !first.code && !first.link && /^\[([ xX])\](?: |$)/.exec(first.text);
    if (!task)
      return;
    item.checked = task[1] !== ' ';
    first.text = first.text.slice(4);
    if (!first.text)
      item.spans.shift();
  }

  function readList(tokens, i, starts) {
    var open = tokens[i];
    var ordered = open.type === 'ordered_list_open';
    var close = ordered ? 'ordered_list_close' : 'bullet_list_close';
    var list = {type: 'list', ordered: ordered, items: [], source: starts[open.map[0]]};
    if (ordered) list.start = Number(open.attrGet('start') || 1);
    for (i += 1; i < tokens.length && tokens[i].type !== close;) {
      var inner = readBlocks(tokens, i + 1, 'list_item_close', starts);
      var item = {spans: [], children: inner.nodes};
      if (inner.nodes.length && inner.nodes[0].type === 'paragraph') {
        item.spans = inner.nodes[0].spans;
        item.children = inner.nodes.slice(1);
        readTask(item);
      }
      list.items.push(item);
      i = inner.next + 1;
    }
    return {node: list, next: i + 1};
  }

  function codeBlock(t, source) {
    var code = {type: 'code', text: t.content.replace(/\n$/, ''), source: source};
    var language = t.type === 'html_block' ? 'html' : (t.info || '').trim().split(/\s+/)[0];
    if (language) code.language = language;
    return code;
  }

  // The blocks from tokens[i] up to the token of type `stop`, and where they stopped.
  function readBlocks(tokens, i, stop, starts) {
    var nodes = [];
    while (i < tokens.length && tokens[i].type !== stop) {
      var t = tokens[i];
      var source = t.map ? starts[t.map[0]] : -1;
      switch (t.type) {
      case 'heading_open':
        nodes.push({type: 'heading', level: Number(t.tag.slice(1)), spans: spansOf(tokens[i + 1]), source: source});
        i += 3;
        break;
      case 'paragraph_open':
        nodes.push({type: 'paragraph', spans: spansOf(tokens[i + 1]), source: source});
        i += 3;
        break;
      case 'fence': case 'code_block': case 'html_block':
        nodes.push(codeBlock(t, source));
        i += 1;
        break;
      case 'blockquote_open':
        var inner = readBlocks(tokens, i + 1, 'blockquote_close', starts);
        nodes.push({type: 'quote', children: inner.nodes, source: source});
        i = inner.next + 1;
        break;
      case 'bullet_list_open': case 'ordered_list_open':
        var list = readList(tokens, i, starts);
        nodes.push(list.node);
        i = list.next;
        break;
      case 'table_open':
        var table = readTable(tokens, i);
        table.node.source = source;
        nodes.push(table.node);
        i = table.next;
        break;
      case 'hr':
        nodes.push({type: 'rule', source: source});
        i += 1;
        break;
      default:
        i += 1;
      }
    }
    return {nodes: nodes, next: i};
  }

  halvenor.addPreview({
    id: 'markdown',
    title: 'Markdown',
    extensions: ['md', 'markdown', 'mdown', 'mkd'],
    languages: ['markdown'],
    render: function (text) {
      return readBlocks(markdown.parse(text, {}), 0, null, lineStarts(text)).nodes;
    }
  });
})();
