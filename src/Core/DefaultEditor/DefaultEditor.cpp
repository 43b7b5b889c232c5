/*
 * Sorts the MIME types a desktop entry declares into rows of file families, and asks the system to
 * hand over chosen types. Names read from the entry are resolved against the MIME database, then
 * offered to one family after another, and usable types left over form a last row. The declared
 * and claimed sets travel through that pass together, so the order of the families decides who
 * gets a type that two could take. The claim itself is a separate blocking loop that works on any
 * list of types.
 */
#include "Core/DefaultEditor/DefaultEditor.h"

#include "Platform/DefaultApplications.h"

#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace DefaultEditor {

namespace {

QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Group group(const char *id, const char *title, const char *extensions, std::optional<QString> note = std::nullopt,
            bool admitsNonText = false)
{
    return Group{QString::fromLatin1(id), QString::fromUtf8(title), words(extensions), std::move(note), admitsNonText};
}

// The claims of one call of `rows`: each type goes to the first row that meets it.
struct Building {
    // Held by reference, so the database must outlive this value; `rows` creates it first for that
    // reason.
    const QMimeDatabase &database;
    QSet<QString> declared;
    QSet<QString> claimed;
};

// The type a row may take, or none: unknown to the system, not declared, or not text outside
// a family that admits other types.
std::optional<QMimeType> usableType(const QMimeType &type, const Group &family, const Building &building)
{
    if (!type.isValid() || type.isDefault() || !building.declared.contains(type.name()))
        return std::nullopt;
    if (!family.admitsNonText && !type.inherits(QStringLiteral("text/plain")))
        return std::nullopt;
    return type;
}

// A type is stored once, however many extensions lead to it. If "yml" and "yaml" resolve to the
// same type, the first claims it and the second only adds its extension. When an earlier row holds
// the type, nothing is added.
void take(Row &row, const QString &type, const QString &extension, Building &building)
{
    if (!building.claimed.contains(type)) {
        building.claimed.insert(type);
        row.types.append(type);
        if (!extension.isEmpty())
            row.extensions.append(extension);
    } else if (row.types.contains(type) && !extension.isEmpty()) {
        row.extensions.append(extension);
    }
}

Row familyRow(const Group &family, Building &building)
{
    Row row{family, {}, {}};
    for (const QString &extension : family.extensions) {
        // MatchExtension looks at the name alone, so no such file has to exist.
        const QMimeType found =
            building.database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        if (const std::optional<QMimeType> type = usableType(found, family, building))
            take(row, type->name(), extension, building);
    }
    return row;
}

// The declared text types that no family took, by name, each shown by its own extension.
Row otherRow(const QSet<QString> &listed, Building &building)
{
    // A set has no stable order; without the sort the row could differ from run to run.
    QStringList rest(building.declared.cbegin(), building.declared.cend());
    std::sort(rest.begin(), rest.end());
    Row row{otherGroup(), {}, {}};
    for (const QString &name : rest) {
        const std::optional<QMimeType> type = usableType(building.database.mimeTypeForName(name), row.group, building);
        if (!type || building.claimed.contains(type->name()))
            continue;
        const QString suffix = type->preferredSuffix();
        // The type joins the row even if its suffix already belongs to a family's list; only the
        // suffix is left out, so no extension appears under two headings.
        take(row, type->name(), listed.contains(suffix) ? QString() : suffix, building);
    }
    return row;
}

} // namespace

const QList<Group> &groups()
{
    // Order matters beyond display, as earlier families claim first. Only the TypeScript family
    // admits types that do not inherit from plain text.
    static const QList<Group> families = {
        group("text", "Plain text, logs and settings", "txt log ini cfg conf toml properties env diff patch"),
        group("markdown", "Markdown and LaTeX", "md markdown mdown mkd tex sty"),
        group("data", "JSON, YAML, XML and SQL", "json jsonc json5 yaml yml xml xsd xsl xslt xlf xliff gpx kml sql"),
        group("scripts", "Shell, Python, Ruby, Perl, PHP and R",
              "sh bash zsh ksh csh py pyw pyi rb rbw pl pm php php3 php4 php5 phtml lua ps1 r"),
        group("compiled", "C, C++, Objective-C, Swift and other compiled languages",
              "c h cc cpp cxx hh hpp hxx m mm swift java kt cs go rs s asm ada adb ads f for f90 f95 pas mak mk"),
        group("javascript", "JavaScript and CSS", "js mjs cjs jsx tsx css scss less"),
        group("typescript", "TypeScript (.ts)", "ts",
              QStringLiteral("Linux files .ts under Qt translation files, so those would open in Halvenor too."),
              true),
        group("web", "Web pages and SVG images", "html htm shtml shtm xhtml xht svg",
              QStringLiteral("A double-click on these usually means a browser or an image viewer.")),
    };
    return families;
}

const Group &otherGroup()
{
    static const Group other{QStringLiteral("other"), QStringLiteral("Other text files"), {}, std::nullopt, false};
    return other;
}

QStringList declaredMimeTypes(const QString &desktopEntry)
{
    bool inEntry = false;
    // Group headers switch `inEntry` on and off, so a MimeType key in another group is ignored.
    // The first matching line in the right group ends the search.
    for (const QString &raw : desktopEntry.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("MimeType"))) {
            // The prefix test also lets longer keys through, such as "MimeTypes", so the whole key
            // is compared here. Trimming it allows spaces before the equals sign.
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
            if (key != QLatin1String("MimeType"))
                continue;
            QStringList types;
            // The usual closing semicolon yields an empty last piece, which is skipped.
            for (const QString &type : line.section(QLatin1Char('='), 1).split(QLatin1Char(';')))
                if (!type.trimmed().isEmpty())
                    types.append(type.trimmed());
            return types;
        }
    }
    return {};
}

QList<Row> rows(const QStringList &declaredTypes)
{
    const QMimeDatabase database;
    Building building{database, {}, {}};
    for (const QString &name : declaredTypes) {
        // Aliases ("text/xml") count as the type they name.
        const QMimeType type = database.mimeTypeForName(name.trimmed());
        if (type.isValid())
            building.declared.insert(type.name());
    }
    QList<Row> result;
    QSet<QString> listed;
    for (const Group &family : groups()) {
        // Extensions are noted even if the family gets no row, so the last row does not show them
        // either.
        listed.unite(QSet<QString>(family.extensions.cbegin(), family.extensions.cend()));
        Row row = familyRow(family, building);
        if (!row.types.isEmpty())
            result.append(std::move(row));
    }
    Row other = otherRow(listed, building);
    if (!other.types.isEmpty())
        result.append(std::move(other));
    return result;
}

void claim(const QStringList &types, const QString &desktopFile, DefaultApplications &system,
           const std::function<void(int)> &progress, const std::function<bool()> &cancelled)
{
    int handled = 0;
    for (const QString &type : types) {
        if (cancelled())
            return;
        system.makeDefault(desktopFile, type);
        // Declined types count too, so the number reaches the full total unless the claim is
        // cancelled.
        progress(++handled);
    }
}

} // namespace DefaultEditor
