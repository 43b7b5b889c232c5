#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

// Moves over the rows of the folder tree in the order they are drawn. It holds no state of its
// own: the top-level rows, which folders are open and how a folder lists are asked each time.
class FileTreeNavigator {
public:
    using IsExpanded = std::function<bool(const QUrl &folder)>;
    using Children = std::function<QList<QUrl>(const QUrl &folder)>;
    // Where `row` stands among the rows of `folder`, when that is known without a search.
    using Position = std::function<std::optional<qsizetype>(const QUrl &folder, const QUrl &row)>;

    FileTreeNavigator(QList<QUrl> roots, IsExpanded isExpanded, Children children, Position position = {});

    const QList<QUrl> &roots() const { return m_roots; }
    bool isExpanded(const QUrl &folder) const { return m_isExpanded(folder); }
    QList<QUrl> children(const QUrl &folder) const { return m_children(folder); }

    // None for a top-level row.
    std::optional<QUrl> parent(const QUrl &row) const;
    // The row drawn below; none below the last.
    std::optional<QUrl> row(const QUrl &after) const;
    // The row drawn above; none above the first.
    std::optional<QUrl> rowBefore(const QUrl &row) const;

private:
    QList<QUrl> siblings(const std::optional<QUrl> &parent) const;
    qsizetype indexAmong(const QList<QUrl> &rows, const std::optional<QUrl> &parent, const QUrl &row) const;

    QList<QUrl> m_roots;
    IsExpanded m_isExpanded;
    Children m_children;
    Position m_position;
};
