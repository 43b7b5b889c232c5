/*
 * Pure string checks that decide whether a value may become a git argument; they run no git and
 * look at no files. The path and URL checks return a trimmed copy, and callers must pass on that
 * copy, not their input. The name checks trim nothing, so a name with a blank around it is
 * refused.
 */
#include "Core/Plugins/GitRepository.h"

#include <QList>

#include <algorithm>

namespace {

// Strips only spaces and tabs; unlike QString::trimmed(), it keeps line breaks, which a file name
// may contain.
QString gitTrimmedOfBlanks(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

// "A" followed by U+1F600 is three QChars with one low surrogate, so it counts as 2.
qsizetype gitCodePointCount(const QString &text)
{
    // A surrogate pair is one code point.
    return text.size() - std::ranges::count_if(text, [](QChar c) { return c.isLowSurrogate(); });
}

// A code point git does not allow in a ref name.
bool isGitRefForbidden(char32_t c)
{
    return c < 0x20 || c == 0x7f || c == U' ' || c == U'~' || c == U'^' || c == U':' || c == U'?' || c == U'*'
           || c == U'[';
}

} // namespace

std::optional<QString> GitRepository::safePath(const QString &path)
{
    const QString trimmed = gitTrimmedOfBlanks(path);
    // A leading ":" would read as pathspec magic, "-" as an option, "/" as outside the root.
    if (trimmed.isEmpty() || trimmed.startsWith(u'-') || trimmed.startsWith(u'/') || trimmed.startsWith(u':')
        || trimmed.contains(QChar(0)))
        return std::nullopt;
    // Whole components are compared: "a/../b" and "sub/.GIT/config" are refused, "a/.github"
    // passes. Case is ignored because some file systems open ".GIT" as ".git".
    for (QStringView component : QStringView(trimmed).split(u'/'))
        if (component == u".." || component.compare(u".git", Qt::CaseInsensitive) == 0)
            return std::nullopt;
    return trimmed;
}

std::optional<QStringList> GitRepository::safePaths(const QStringList &paths)
{
    if (paths.isEmpty() || paths.size() > mostPaths)
        return std::nullopt;
    // Order and repeats of the input are kept.
    QStringList accepted;
    accepted.reserve(paths.size());
    for (const QString &path : paths) {
        std::optional<QString> safe = safePath(path);
        if (!safe)
            return std::nullopt;
        accepted.append(std::move(*safe));
    }
    return accepted;
}

bool GitRepository::isValidBranchName(const QString &name)
{
    const qsizetype length = gitCodePointCount(name);
    if (length < 1 || length > mostBranchNameLength)
        return false;
    // git uses ".lock" for the lock files beside its refs, and a lone "@" is its short form of
    // HEAD.
    if (name.startsWith(u'-') || name.startsWith(u'/') || name.endsWith(u'/') || name.endsWith(u".lock")
        || name.endsWith(u'.') || name == u"@")
        return false;
    // In git's revision syntax ".." forms a range and "@{" opens a reflog or upstream lookup.
    if (name.contains(u"..") || name.contains(u"//") || name.contains(u"@{") || name.contains(u'\\'))
        return false;
    return std::ranges::none_of(name.toUcs4(), [](uint c) { return isGitRefForbidden(char32_t(c)); });
}

bool GitRepository::isValidRemoteName(const QString &name)
{
    return isValidBranchName(name) && name != u".";
}

std::optional<QString> GitRepository::safeRemoteURL(const QString &url)
{
    const QString trimmed = url.trimmed();
    // The scheme isn't judged here; ext:: is turned off by the arguments that lead every run.
    if (trimmed.isEmpty() || gitCodePointCount(trimmed) > mostURLLength || trimmed.startsWith(u'-')
        || trimmed.contains(QChar(0)) || trimmed.contains(u'\n') || trimmed.contains(u'\r'))
        return std::nullopt;
    return trimmed;
}
