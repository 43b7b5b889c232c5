// Sorts the lines of the document in front, as one edit (bench/plugin-sort).
halvenor.addCommand("sort", "Sort Lines", function () {
    halvenor.setText(halvenor.text().split("\n").sort().join("\n"));
});
