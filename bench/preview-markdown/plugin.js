// What a Markdown preview plug-in does: markdown-it parses the text, and its block tokens become
// preview blocks (headings, paragraphs of spans, code, quotes, lists with task items, rules and
// tables), each with the UTF-16 offset of the line it starts on.
var markdown = markdownit();

function lineStarts(text) {
  var starts = [0];
  for (var i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) === 10)
      starts.push(i + 1);
  }
  return starts;
}

function spansOf(inline) {
  var spans = [], bold = 0, italic = 0, strike = 0, link = null;
  function span(text, code) {
    var s = {text: text};
    if (bold) s.bold = true;
    if (italic) s.italic = true;
    if (strike) s.strike = true;
    if (code) s.code = true;
    if (link) s.link = link;
    spans.push(s);
  }
  var children = inline && inline.children ? inline.children : [];
  for (var i = 0; i < children.length; i++) {
    var t = children[i];
    switch (t.type) {
    case 'text': case 'html_inline': span(t.content, false); break;
    case 'code_inline': span(t.content, true); break;
    case 'softbreak': span(' ', false); break;
    case 'hardbreak': span('\n', false); break;
    case 'strong_open': bold++; break;
    case 'strong_close': bold--; break;
    case 'em_open': italic++; break;
    case 'em_close': italic--; break;
    case 's_open': strike++; break;
    case 's_close': strike--; break;
    case 'link_open': link = t.attrGet('href'); break;
    case 'link_close': link = null; break;
    case 'image': span(t.content, false); break;
    }
  }
  return spans;
}

function readTable(tokens, i) {
  var table = {type: 'table', headers: [], rows: []}, row = null, inHead = false;
  for (; tokens[i].type !== 'table_close'; i++) {
    var t = tokens[i];
    if (t.type === 'thead_open') inHead = true;
    else if (t.type === 'thead_close') inHead = false;
    else if (t.type === 'tr_open') row = [];
    else if (t.type === 'inline') row.push(spansOf(t));
    else if (t.type === 'tr_close') {
      if (inHead) table.headers = row;
      else table.rows.push(row);
    }
  }
  return {node: table, next: i + 1};
}

function readList(tokens, i, starts) {
  var open = tokens[i];
  var ordered = open.type === 'ordered_list_open';
  var close = ordered ? 'ordered_list_close' : 'bullet_list_close';
  var list = {type: 'list', ordered: ordered, items: [], source: starts[open.map[0]]};
  if (ordered) list.start = Number(open.attrGet('start') || 1);
  for (i += 1; tokens[i].type !== close;) {
    var inner = readBlocks(tokens, i + 1, 'list_item_close', starts);
    var item = {spans: [], children: inner.nodes};
    if (inner.nodes.length && inner.nodes[0].type === 'paragraph') {
      item.spans = inner.nodes[0].spans;
      item.children = inner.nodes.slice(1);
      var first = item.spans[0];
      var task = first && /^\[([ xX])\] /.exec(first.text);
      if (task) {
        item.checked = task[1] !== ' ';
        first.text = first.text.slice(4);
      }
    }
    list.items.push(item);
    i = inner.next + 1;
  }
  return {node: list, next: i + 1};
}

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
      var code = {type: 'code', text: t.content, source: source};
      var language = t.type === 'html_block' ? 'html' : (t.info || '').trim().split(/\s+/)[0];
      if (language) code.language = language;
      nodes.push(code);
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

function render(text) {
  return readBlocks(markdown.parse(text, {}), 0, null, lineStarts(text)).nodes;
}
