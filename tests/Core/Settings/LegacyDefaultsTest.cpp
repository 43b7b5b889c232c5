/*
 * Checks that settings left in an older domain are taken over once, and only from a domain that
 * holds a saved session. Each row of the main table writes its older domains to disk, fills the
 * current defaults and runs the migration twice, then compares the values, the marker and the
 * bytes of the older files. The font name and session text carry their domain's name, so a result
 * shows where it came from. Rows share one standard defaults object, which is why each begins by
 * clearing up.
 */
#include "Core/Settings/LegacyDefaults.h"

#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <map>

namespace {

const QString quenby = QStringLiteral("com.halvenor.pelmora.quenby");
const QString pelmora = QStringLiteral("com.halvenor.pelmora");
const QString ombrivale = QStringLiteral("com.ombrivale.editor");
const QString marker = QStringLiteral("adoptedLegacyDefaultsDomain");

// An older domain with a saved session, its settings tagged with its own name.
QVariantMap withSession(const QString &tag)
{
    // The marker is given a text that no row expects, so copying it from the older domain would
    // fail the marker check. For quenby that check wants the bare domain name, not the name with
    // "left by" in front.
    return {{"sessionManifest", QString("session of " + tag)},
            {"fontName", tag},
            {"adoptedLegacyDefaultsDomain", QString("left by " + tag)}};
}

QVariantMap settingsOnly(const QString &tag)
{
    // tabWidth is in no other domain written here, so finding it later means that a domain without
    // a session was adopted.
    return {{"fontName", tag}, {"tabWidth", qint64(2)}};
}

class LegacyDefaultsTest : public IsolatedTest {
protected:
    // Writes an older domain's file, as an earlier edition left it.
    static void leaveDomain(const QString &name, const QVariantMap &values)
    {
        UserDefaults older(name);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            older.set(it.value(), it.key());
        // A fatal assertion leaves only this helper; the calling row goes on with the failure
        // recorded.
        ASSERT_TRUE(older.synchronize());
    }

    static QByteArray fileOf(const QString &name)
    {
        QFile file(UserDefaults(name).filePath());
        // A domain that was not written reads as empty, so it compares equal before and after
        // unless content appears in it.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LegacyDefaultsTest, FirstQualifyingOlderDomainIsAdoptedOnce)
{
    const struct {
        const char *what;
        // The map sorts by name, so pelmora is written before quenby. That quenby is still adopted
        // shows the candidate order deciding, not the order of writing.
        std::map<QString, QVariantMap> older;
        QString current;
        std::optional<QString> earlierMarker;
        std::optional<QString> adopted;
    } rows[] = {
        {"no older domain", {}, "com.halvenor.editor", std::nullopt, std::nullopt},
        {"first of two with sessions",
         {{quenby, withSession(quenby)}, {pelmora, withSession(pelmora)}},
         "com.halvenor.editor",
         std::nullopt,
         quenby},
        {"settings without a session are passed over",
         {{quenby, settingsOnly(quenby)}, {ombrivale, withSession(ombrivale)}},
         "com.halvenor.editor",
         std::nullopt,
         ombrivale},
        {"the running id is skipped",
         {{quenby, withSession(quenby)}, {pelmora, withSession(pelmora)}},
         quenby,
         std::nullopt,
         pelmora},
        {"no running id skips nothing", {{quenby, withSession(quenby)}}, "", std::nullopt, quenby},
        {"an empty marker prevents adoption for good",
         {{quenby, withSession(quenby)}},
         "com.halvenor.editor",
         "",
         std::nullopt},
        {"any marker prevents adoption",
         {{quenby, withSession(quenby)}},
         "com.halvenor.editor",
         pelmora,
         std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        UserDefaults::resetForTesting();
        // Removes the whole directory around quenby's file, so domains an earlier row left there
        // cannot qualify in this one.
        QDir(QFileInfo(UserDefaults(quenby).filePath()).path()).removeRecursively();
        for (const auto &[name, values] : row.older)
            leaveDomain(name, values);
        std::map<QString, QByteArray> olderFiles;
        for (const QString &name : {quenby, pelmora, ombrivale})
            olderFiles[name] = fileOf(name);

        UserDefaults &own = UserDefaults::standard();
        own.setString("own", "fontName");
        own.setBool(true, "ownOnly");
        if (row.earlierMarker)
            own.setString(*row.earlierMarker, marker);

        const auto adopted =
            LegacyDefaults::migrateIfNeeded(own, row.current, LegacyDefaults::candidateDomains());
        EXPECT_EQ(adopted, row.adopted);
        // Expects the adopted name, else the marker set beforehand, else an empty string: a search
        // that found nothing leaves its mark too, and that stops later ones.
        EXPECT_EQ(own.stringForKey(marker), row.adopted.value_or(row.earlierMarker.value_or("")));
        EXPECT_EQ(own.stringForKey("fontName"), row.adopted.value_or("own"));
        EXPECT_EQ(own.stringForKey("sessionManifest"),
                  row.adopted ? std::optional(QString("session of " + *row.adopted)) : std::nullopt);
        EXPECT_TRUE(own.boolForKey("ownOnly"));
        EXPECT_FALSE(own.object("tabWidth").isValid()) << "nothing of a passed-over domain";

        // Once only: the next launch finds the marker and leaves everything as it is.
        const QVariantMap afterFirst = own.dictionaryRepresentation();
        EXPECT_EQ(LegacyDefaults::migrateIfNeeded(own, row.current,
                                                  LegacyDefaults::candidateDomains()),
                  std::nullopt);
        EXPECT_EQ(own.dictionaryRepresentation(), afterFirst);

        for (const auto &[name, bytes] : olderFiles)
            EXPECT_EQ(fileOf(name), bytes) << name.toStdString() << " was changed";
    }
}

TEST_F(LegacyDefaultsTest, CandidatesInTheirOrder)
{
    EXPECT_EQ(LegacyDefaults::candidateDomains(), QStringList({quenby, pelmora, ombrivale}));
}

} // namespace
