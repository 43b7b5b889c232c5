/*
 * Holds the fixed list of recommended plug-ins and picks out those whose identifier is not among
 * the installed ones.
 */
#include "Core/Plugins/RecommendedPlugin.h"

const QList<RecommendedPlugin> &RecommendedPlugin::builtIn()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid for callers.
    static const QList<RecommendedPlugin> list{
        {u"com.halvenor.example.buildandrun"_qs, u"build-and-run"_qs, u"Build and Run"_qs,
         u"Build, test and run the project in the terminal below"_qs, u"hammer"_qs, true},
        {u"com.halvenor.example.launcher"_qs, u"launcher"_qs, u"Launcher"_qs,
         u"Start the apps and scripts a project is, one click each"_qs, u"play.rectangle"_qs, true},
        {u"com.halvenor.example.comparefiles"_qs, u"compare-files"_qs, u"Compare Files"_qs,
         u"Two files side by side, with the differences to step through"_qs, u"rectangle.split.2x1"_qs, false},
    };
    return list;
}

QList<RecommendedPlugin> RecommendedPlugin::outstanding(const QSet<QString> &installedIDs,
                                                        const QList<RecommendedPlugin> &list)
{
    QList<RecommendedPlugin> left;
    // Identifiers must match exactly, case included. With nothing installed the whole list comes
    // back.
    for (const RecommendedPlugin &recommended : list)
        if (!installedIDs.contains(recommended.identifier))
            left << recommended;
    return left;
}
