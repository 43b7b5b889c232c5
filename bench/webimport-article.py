#!/usr/bin/env python3
"""Writes the article page bench/webimport loads: about 1 MB of HTML, as a long documentation
page or blog post is made: a header with its navigation, an aside and a footer around one
<article> of sections with headings, paragraphs full of links, emphasis, inline code and
characters Markdown escapes, nested lists, code blocks, tables, images, quotes, and the
scripts, styles and hidden parts a page carries.

    webimport-article.py FILE [BYTES]      default: 1000000
"""
import random
import sys

WORDS = ("editor buffer window cursor selection plug-in capture markdown table column row "
         "terminal session folder search replace history undo redo syntax highlight preview "
         "import export render layout font glyph scroll document page section heading").split()


def sentence(rng, count):
    words = [rng.choice(WORDS) for _ in range(count)]
    words[0] = words[0].capitalize()
    return " ".join(words)


def paragraph(rng, index):
    parts = []
    for n in range(rng.randint(3, 6)):
        text = sentence(rng, rng.randint(8, 18))
        kind = (index + n) % 7
        if kind == 0:
            text += f' <a href="/docs/topic-{index}-{n}.html">see topic {n}</a>'
        elif kind == 1:
            text += f" <em>{sentence(rng, 3)}</em> and <strong>{sentence(rng, 2)}</strong>"
        elif kind == 2:
            text += f" with <code>value_{index}[{n}] * 2</code>"
        elif kind == 3:
            text += " (a*b_c [x] &lt;tag&gt;)"
        elif kind == 4:
            text += f' <a href="https://example.org/ref/{index}?q={n}&amp;r=1" title="ref">reference</a>'
        elif kind == 5:
            text += f'<span class="note" data-id="{index}"> noted</span>'
        parts.append(text + ".")
    return f'<p class="body" style="margin:0">{" ".join(parts)}</p>\n'


def nested_list(rng, index):
    items = []
    for n in range(rng.randint(3, 6)):
        inner = ""
        if n == 1:
            inner = "<ul>" + "".join(f"<li>{sentence(rng, 5)}</li>" for _ in range(3)) + "</ul>"
        items.append(f"<li>{sentence(rng, 7)}{inner}</li>")
    tag = "ol" if index % 2 else "ul"
    return f"<{tag}>{''.join(items)}</{tag}>\n"


def code_block(rng, index):
    lines = [f"for (int i = 0; i < {index}; ++i) {{", "    total += values[i] * `weight`;",
             f"    // {sentence(rng, 6)}", "}"]
    return '<pre><code class="language-cpp">' + "\n".join(lines) + "</code></pre>\n"


def table(rng, index):
    head = "<tr>" + "".join(f"<th>{w}</th>" for w in ("Name", "Kind", "Value")) + "</tr>"
    rows = "".join(f'<tr><td style="color:red">{rng.choice(WORDS)}</td><td>{rng.choice(WORDS)}</td>'
                   f"<td>{index * 10 + r}</td></tr>" for r in range(4))
    return f'<table class="grid"><thead>{head}</thead><tbody>{rows}</tbody></table>\n'


def section(rng, index):
    html = [f'<section id="s{index}"><h2>Section {index}: {sentence(rng, 4)}</h2>\n']
    for n in range(rng.randint(3, 5)):
        html.append(paragraph(rng, index * 10 + n))
    html.append(nested_list(rng, index))
    if index % 2 == 0:
        html.append(code_block(rng, index))
    if index % 3 == 0:
        html.append(table(rng, index))
    if index % 4 == 0:
        html.append(f'<figure><img src="/images/figure-{index}.png" alt="Figure {index}">'
                    f"<figcaption>{sentence(rng, 6)}</figcaption></figure>\n")
    if index % 5 == 0:
        html.append(f"<blockquote><p>{sentence(rng, 12)}</p></blockquote>\n")
    if index % 6 == 0:
        html.append('<div hidden>hidden words</div><button type="button">Share</button>\n')
    html.append("</section>\n")
    return "".join(html)


def page(size):
    rng = random.Random(14)
    nav = "".join(f'<li><a href="/docs/{w}.html">{w}</a></li>' for w in WORDS)
    top = ("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bench article</title>"
           "<style>body { font-family: sans-serif; } .grid td { padding: 2px; }</style>"
           "<script>window.analytics = [];</script></head><body>\n"
           f'<header role="banner"><nav><ul>{nav}</ul></nav></header>\n'
           f"<aside><h3>Related</h3><ul>{nav}</ul></aside>\n<article><h1>Bench article</h1>\n")
    bottom = f"</article>\n<footer><p>Footer words</p><nav><ul>{nav}</ul></nav></footer></body></html>\n"
    sections = []
    length = len(top) + len(bottom)
    index = 0
    while length < size:
        sections.append(section(rng, index))
        length += len(sections[-1])
        index += 1
    return top + "".join(sections) + bottom


if __name__ == "__main__":
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(page(size))
