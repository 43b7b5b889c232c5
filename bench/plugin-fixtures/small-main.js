// A small plug-in as bench/startup loads ten of: a few commands, and a table built at its top
// level.
var words = [];
for (var i = 0; i < 2000; i++)
    words.push("word" + ((i * 7919) % 2000));
words.sort();
var index = {};
words.forEach(function (word, i) { index[word] = i; });

halvenor.addCommand("upper", "Upper Case", function () {
    halvenor.replaceSelection(halvenor.selection().toUpperCase());
});
halvenor.addCommand("lower", "Lower Case", function () {
    halvenor.replaceSelection(halvenor.selection().toLowerCase());
});
halvenor.addCommand("count", "Count Lines", function () {
    halvenor.log(String(halvenor.lineCount()));
});
halvenor.addCommand("look", "Look Up Word", function () {
    halvenor.log(String(index[halvenor.selection()]));
});
