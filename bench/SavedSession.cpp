#include "SavedSession.h"

#include "BenchCorpus.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Panes/SplitLayout.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <array>
#include <memory>

namespace SavedSession {

namespace {

// One window: its panes, how many documents each shows (the last pane ends with an untitled
// one) and how many of its files have been edited since they were saved.
struct WindowPlan {
    SplitLayout layout;
    QList<int> paneDocuments;
    int editedFiles;
};

const std::array<WindowPlan, windowCount> plans{{
    {SplitLayout::twoColumns, {12, 8}, 3},
    {SplitLayout::single, {20}, 2},
    {SplitLayout::twoRows, {10, 10}, 2},
}};

// Sizes of the ordinary files, in bytes, taken in turn: what a project's sources look like.
constexpr std::array<qsizetype, 6> fileSizes{4'000, 9'000, 16'000, 30'000, 60'000, 120'000};
const std::array<QString, 5> extensions{QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("py"),
                                        QStringLiteral("js"), QStringLiteral("md")};

// Whole lines of the shared large source, from about `from`, about `size` units long.
QString linesOfSource(qsizetype from, qsizetype size)
{
    const QString &source = BenchCorpus::largeSource();
    const qsizetype start = source.indexOf(u'\n', from) + 1;
    const qsizetype end = source.indexOf(u'\n', start + size) + 1;
    return source.mid(start, end - start);
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

// The large file first, then the ordinary ones, as many as the windows show.
QStringList writeFiles(const QString &folder)
{
    QStringList paths{QDir(folder).filePath(largeFileName)};
    const QString large = BenchCorpus::largeSource().left(largeFileBytes);
    writeFile(paths.first(), large.left(large.lastIndexOf(u'\n') + 1));
    const int files = documentCount - windowCount;
    for (int index = 1; index < files; ++index) {
        paths << QDir(folder).filePath(QStringLiteral("module%1.%2").arg(index, 2, 10, QLatin1Char('0')).arg(extensions[index % extensions.size()]));
        writeFile(paths.last(), linesOfSource(index * 300'000, fileSizes[index % fileSizes.size()]));
    }
    return paths;
}

// Text typed at the start of the line nearest the middle, as a person edits.
void type(EditorDocument &document, const QString &text)
{
    TextStorage &storage = document.textStorage();
    const qsizetype middle = storage.length() / 2;
    const qsizetype lineStart = middle == 0 ? 0 : storage.string().lastIndexOf(u'\n', middle - 1) + 1;
    if (!storage.replaceCharacters({lineStart, 0}, text))
        qFatal("Cannot edit %s", qPrintable(document.displayName()));
    document.refreshDirtyState();
}

void selectFirstTabs(Workspace &workspace)
{
    QList<EditorGroup> groups = workspace.groups();
    for (EditorGroup &group : groups)
        if (!group.documentIDs.isEmpty())
            group.selectedID = group.documentIDs.first();
    workspace.setGroups(groups);
    workspace.setActiveGroupID(groups.first().id);
}

void fill(Workspace &workspace, const WindowPlan &plan, const QStringList &files, qsizetype &nextFile)
{
    workspace.setLayout(plan.layout);
    int edited = 0;
    int opened = 0;
    for (qsizetype pane = 0; pane < plan.paneDocuments.size(); ++pane) {
        workspace.setActiveGroupID(workspace.groups().at(pane).id);
        const int count = plan.paneDocuments.at(pane);
        const bool lastPane = pane == plan.paneDocuments.size() - 1;
        for (int slot = 0; slot < count; ++slot) {
            if (lastPane && slot == count - 1) {
                type(*workspace.newDocument(), linesOfSource(slot * 70'000, 3'000));
                continue;
            }
            const QString &path = files.at(nextFile++);
            EditorDocument *document = workspace.open(QUrl::fromLocalFile(path));
            if (!document)
                qFatal("Cannot open %s", qPrintable(path));
            if (edited < plan.editedFiles && ++opened % 5 == 3) {
                type(*document, QStringLiteral("    // Checked again before the release; see the notes.\n"));
                ++edited;
            }
        }
    }
    selectFirstTabs(workspace);
}

void check(const QList<std::shared_ptr<Workspace>> &windows)
{
    int documents = 0;
    int unsaved = 0;
    for (const std::shared_ptr<Workspace> &window : windows)
        for (const EditorDocument *document : window->documents()) {
            ++documents;
            unsaved += document->isUntitled() || document->isDirty() ? 1 : 0;
        }
    if (documents != documentCount || unsaved != unsavedCount)
        qFatal("The session holds %d documents, %d unsaved", documents, unsaved);
}

} // namespace

void write(WorkspaceRegistry &registry, const QString &filesFolder)
{
    // A restored window shows its documents, not the welcome screen over them.
    AppSettings::shared().setShowWelcomeOnLaunch(false);
    const QStringList files = writeFiles(filesFolder);
    QList<std::shared_ptr<Workspace>> windows;
    for (int index = 0; index < windowCount; ++index) {
        windows << registry.makeWorkspace();
        windows.last()->hasSettledSession = true;
    }
    windows.first()->folders().applyFolderRoot(QUrl::fromLocalFile(filesFolder), true);
    qsizetype nextFile = 0;
    for (int index = 0; index < windowCount; ++index)
        fill(*windows.at(index), plans.at(index), files, nextFile);
    check(windows);

    // What quitting does once its questions are answered.
    for (const std::shared_ptr<Workspace> &window : registry.workspacesToPersist())
        window->persistSession();
    registry.persistOpenWindowList();
    UserDefaults::flushAll();
}

} // namespace SavedSession
