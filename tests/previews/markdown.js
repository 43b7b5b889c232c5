// A Markdown preview as a plug-in writes it: markdown-it (evaluated before this script) parses
// the text, and its block tokens become heading, paragraph, code, quote, list and rule blocks,
// each with the UTF-16 offset of the line it starts on.
(function () {
  var md = markdownit();

  function lineStarts(text) {
    var starts = [0];
    for (var i = 0; i < text.length; i++)
      if (text.charCodeAt(i) === 10) starts.push(i + 1);
    return starts;
  }

  function spans(inline) {
    var out = [], marks = {bold: 0, italic: 0, strike: 0}, link = null;
    function add(text, code) {
      var span = {text: text, bold: marks.bold > 0, italic: marks.italic > 0, strike: marks.strike > 0, code: code};
      if (link) span.link = link;
      out.push(span);
    }
    (inline.children || []).forEach(function (t) {
      switch (t.type) {
      case "text": case "html_inline": case "image": add(t.content, false); break;
      case "code_inline": add(t.content, true); break;
      case "softbreak": add(" ", false); break;
      case "hardbreak": add("\n", false); break;
      case "strong_open": marks.bold++; break; case "strong_close": marks.bold--; break;
      case "em_open": marks.italic++; break; case "em_close": marks.italic--; break;
      case "s_open": marks.strike++; break; case "s_close": marks.strike--; break;
      case "link_open": link = t.attrGet("href"); break; case "link_close": link = null; break;
      }
    });
    return out;
  }

  // The blocks from tokens[i] up to the token of type `stop`; answers them and where it stopped.
  function blocks(tokens, i, stop, starts) {
    var nodes = [];
    while (i < tokens.length && tokens[i].type !== stop) {
      var t = tokens[i], source = t.map ? starts[t.map[0]] : -1, inner;
      if (t.type === "heading_open") {
        nodes.push({type: "heading", level: Number(t.tag.slice(1)), spans: spans(tokens[i + 1]), source: source});
        i += 3;
      } else if (t.type === "paragraph_open") {
        nodes.push({type: "paragraph", spans: spans(tokens[i + 1]), source: source});
        i += 3;
      } else if (t.type === "fence" || t.type === "code_block") {
        var code = {type: "code", text: t.content, source: source}, language = (t.info || "").trim().split(/\s+/)[0];
        if (language) code.language = language;
        nodes.push(code);
        i += 1;
      } else if (t.type === "blockquote_open") {
        inner = blocks(tokens, i + 1, "blockquote_close", starts);
        nodes.push({type: "quote", children: inner.nodes, source: source});
        i = inner.next + 1;
      } else if (t.type === "bullet_list_open" || t.type === "ordered_list_open") {
        var ordered = t.type === "ordered_list_open", close = t.type.replace("_open", "_close");
        var list = {type: "list", ordered: ordered, start: Number(t.attrGet("start") || 1), items: [], source: source};
        for (i += 1; tokens[i].type !== close;) {
          inner = blocks(tokens, i + 1, "list_item_close", starts);
          var first = inner.nodes[0] && inner.nodes[0].type === "paragraph" ? inner.nodes.shift() : null;
          list.items.push({spans: first ? first.spans : [], children: inner.nodes});
          i = inner.next + 1;
        }
        nodes.push(list);
        i += 1;
      } else if (t.type === "hr") {
        nodes.push({type: "rule", source: source});
        i += 1;
      } else {
        i += 1;
      }
    }
    return {nodes: nodes, next: i};
  }

  return {
    id: "markdown",
    title: "Markdown",
    extensions: ["md", "markdown"],
    languages: ["markdown"],
    render: function (text) { return blocks(md.parse(text, {}), 0, null, lineStarts(text)).nodes; }
  };
})()
