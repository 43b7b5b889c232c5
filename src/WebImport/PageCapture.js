// The body of an asynchronous function with one argument, "options": it takes the part of the
// loaded page the user asked for, strips it to a few safe elements and returns it as Markdown or
// HTML. It runs in a world of its own beside the page's scripts and only ever reads the page:
// every removal works on copies inside an inert document, where no image loads and no script
// runs.
const alwaysRemoved = "script, style, noscript, iframe, object, embed, form, input, button, textarea, select, "
    + "link, meta, base, [hidden], [aria-hidden=true]";
const allowedElements = new Set([
    "DIV", "SECTION", "ARTICLE", "MAIN", "HEADER", "FOOTER", "NAV", "ASIDE", "P", "H1", "H2", "H3", "H4", "H5",
    "H6", "BR", "HR", "STRONG", "B", "EM", "I", "DEL", "S", "CODE", "PRE", "BLOCKQUOTE", "UL", "OL", "LI", "A",
    "IMG", "TABLE", "THEAD", "TBODY", "TFOOT", "TR", "TH", "TD", "SPAN", "FIGURE", "FIGCAPTION", "DL", "DT", "DD",
    "SUP", "SUB"]);
const blockElements = new Set([
    "P", "DIV", "SECTION", "ARTICLE", "MAIN", "HEADER", "FOOTER", "FIGURE", "FIGCAPTION", "DL", "DT", "DD"]);
const htmlNamespace = "http://www.w3.org/1999/xhtml";
const characterLimit = 2000000;
const depthLimit = 100;

function fail(message) {
    throw new Error(message);
}

function isAllowed(element) {
    return element.namespaceURI === htmlNamespace && allowedElements.has(element.tagName);
}

function escapeMarkdown(text) {
    return text.replace(/[\\`*_\[\]<>]/g, "\\$&");
}

function angleTarget(address) {
    return "<" + address.replace(/>/g, "%3E") + ">";
}

function fence(text, shortest) {
    let longest = 0;
    for (const run of text.match(/`+/g) || [])
        longest = Math.max(longest, run.length);
    return "`".repeat(Math.max(shortest, longest + 1));
}

// The address resolved against the page's base, kept only for the schemes given.
function resolvedAddress(value, schemes) {
    if (value === null)
        return null;
    try {
        const url = new URL(value, document.baseURI);
        return schemes.includes(url.protocol) ? url.href : null;
    } catch (error) {
        return null;
    }
}

function outermost(candidates) {
    return candidates.filter(candidate => !candidates.some(other => other !== candidate && other.contains(candidate)));
}

function sectionCandidates() {
    const selector = String(options.include || "").trim();
    if (selector)
        return Array.from(document.querySelectorAll(selector));
    const article = options.article ? document.querySelector("article, main, [role=main]") : null;
    const chosen = article || document.body;
    return chosen ? [chosen] : [];
}

function fillFromSelection(container) {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed)
        fail("Select content in the page first.");
    for (let index = 0; index < selection.rangeCount; ++index)
        container.append(selection.getRangeAt(index).cloneContents());
}

function fillFromSections(container) {
    const candidates = outermost(sectionCandidates());
    if (candidates.length === 0)
        fail("No sections match the include selector.");
    for (const candidate of candidates)
        container.append(candidate.cloneNode(true));
}

function removeMatching(container, selector) {
    for (const element of container.querySelectorAll(selector))
        element.remove();
}

function sanitise(container) {
    for (const element of Array.from(container.querySelectorAll("*"))) {
        if (!isAllowed(element)) {
            element.replaceWith(...element.childNodes);
            continue;
        }
        const href = element.tagName === "A"
            ? resolvedAddress(element.getAttribute("href"), ["https:", "http:", "mailto:"]) : null;
        const src = element.tagName === "IMG"
            ? resolvedAddress(element.getAttribute("src"), ["https:", "http:"]) : null;
        const alt = element.tagName === "IMG" ? element.getAttribute("alt") : null;
        for (const name of element.getAttributeNames())
            element.removeAttribute(name);
        if (href !== null)
            element.setAttribute("href", href);
        if (src !== null)
            element.setAttribute("src", src);
        if (alt !== null)
            element.setAttribute("alt", alt);
    }
}

function childrenMarkdown(node, depth) {
    let text = "";
    for (const child of node.childNodes)
        text += markdown(child, depth + 1);
    return text;
}

function block(text) {
    return "\n\n" + text + "\n\n";
}

function listMarkdown(list, depth) {
    const items = [];
    for (const child of list.children) {
        const marker = list.tagName === "UL" ? "- " : (items.length + 1) + ". ";
        items.push(marker + markdown(child, depth + 1).trim().replace(/\n/g, "\n    "));
    }
    return block(items.join("\n"));
}

function preMarkdown(element) {
    let text = element.textContent;
    if (text.endsWith("\n"))
        text = text.slice(0, -1);
    const marks = fence(text, 3);
    return block(marks + "\n" + text + "\n" + marks);
}

function elementMarkdown(element, depth) {
    const tag = element.tagName;
    if (tag === "PRE")
        return preMarkdown(element);
    if (tag === "CODE") {
        const marks = fence(element.textContent, 1);
        return marks + " " + element.textContent + " " + marks;
    }
    if (tag === "BR")
        return "  \n";
    if (tag === "HR")
        return block("---");
    if (tag === "IMG") {
        const src = element.getAttribute("src");
        return src === null ? "" : "![" + escapeMarkdown(element.getAttribute("alt") || "") + "](" + angleTarget(src) + ")";
    }
    if (tag === "TABLE")
        return block(element.outerHTML);
    if (tag === "UL" || tag === "OL")
        return listMarkdown(element, depth);
    const content = childrenMarkdown(element, depth);
    const heading = /^H([1-6])$/.exec(tag);
    if (heading)
        return block("#".repeat(Number(heading[1])) + " " + content.trim());
    if (tag === "STRONG" || tag === "B")
        return "**" + content + "**";
    if (tag === "EM" || tag === "I")
        return "*" + content + "*";
    if (tag === "DEL" || tag === "S")
        return "~~" + content + "~~";
    if (tag === "A") {
        const href = element.getAttribute("href");
        return href === null ? content : "[" + content + "](" + angleTarget(href) + ")";
    }
    if (tag === "BLOCKQUOTE")
        return block(content.trim().split("\n").map(line => "> " + line).join("\n"));
    if (blockElements.has(tag))
        return block(content.trim());
    return content;
}

function markdown(node, depth) {
    if (node.nodeType === Node.TEXT_NODE)
        return escapeMarkdown(node.data.replace(/[\t\n\f\r ]+/g, " "));
    if (node.nodeType !== Node.ELEMENT_NODE || depth > depthLimit)
        return "";
    return elementMarkdown(node, depth);
}

function sourceLine(title, url, asHtml) {
    if (!asHtml)
        return "Source: " + escapeMarkdown(title) + " — " + angleTarget(url) + "\n\n";
    const paragraph = inert.createElement("p");
    paragraph.textContent = "Source: " + title + " — " + url;
    return paragraph.outerHTML + "\n";
}

const inert = document.implementation.createHTMLDocument("");
const container = inert.createElement("div");
if (options.selection)
    fillFromSelection(container);
else
    fillFromSections(container);
const exclude = String(options.exclude || "").trim();
if (exclude)
    removeMatching(container, exclude);
removeMatching(container, alwaysRemoved);
sanitise(container);

const asHtml = options.format === "html";
let text = asHtml ? container.innerHTML : markdown(container, 0).trim();
if (container.textContent.trim() === "" && !container.querySelector("img"))
    fail("The extraction is empty. Adjust the section filters.");
const title = document.title || "Imported page";
const url = document.URL;
if (options.attribution)
    text = sourceLine(title, url, asHtml) + text;
if (text.length > characterLimit)
    fail("Extraction exceeds 2 million characters. Select fewer sections.");
return { text: text, title: title, url: url, format: options.format };
