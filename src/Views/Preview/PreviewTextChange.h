#pragma once

// What an update of a rendering in place changed for the views laid over it: the figures
// [firstFigure, firstFigure + removedFigures) of the rendering before gave way to
// `addedFigures` new ones, which take their indices; those after moved along.
struct PreviewTextChange {
    int firstFigure = 0;
    int removedFigures = 0;
    int addedFigures = 0;
};
