#pragma once

#include "Core/DefaultEditor/DefaultEditorRow.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class DefaultApplications;
template <typename T>
class QFutureWatcher;

// The model of the chooser of which families of our declared text types open in Halvenor: the
// rows with the types that open here now, the families the user ticked, and the claim of the
// ticked families' remaining types, one type after another, with its progress and outcome.
//
// The system is asked off the main thread (each answer may take a while); the model changes
// on the main thread only, and `changed` follows every change.
class DefaultEditorChooser : public QObject {
    Q_OBJECT

public:
    struct RowState {
        DefaultEditor::Row row;
        // Those of the row's types that open in Halvenor now.
        QSet<QString> opensHere;

        const QString &id() const { return row.id(); }
        bool isDone() const { return opensHere.size() == row.types.size(); }
        // The row's types that do not open here, in the row's order.
        QStringList pending() const;

        bool operator==(const RowState &) const = default;
    };

    struct Progress {
        int done = 0;
        int total = 0;

        bool operator==(const Progress &) const = default;
    };

    // `desktopEntry` is the text of our desktop entry, which declares the types; `desktopFile`
    // its name in the applications folders, none when this copy is not installed there.
    // `system` none when the desktop offers no way to ask. Looks up the current defaults.
    DefaultEditorChooser(const QString &desktopEntry, std::optional<QString> desktopFile,
                         std::shared_ptr<DefaultApplications> system, QObject *parent = nullptr);
    ~DefaultEditorChooser() override;

    // For this copy of the program: its installed desktop entry, asked through xdg-mime.
    static std::unique_ptr<DefaultEditorChooser> forThisInstallation(QObject *parent = nullptr);

    const QList<RowState> &rows() const { return m_rows; }
    const QSet<QString> &selected() const { return m_selected; }
    const std::optional<Progress> &progress() const { return m_progress; }
    const std::optional<QString> &outcome() const { return m_outcome; }
    const std::optional<QString> &desktopFile() const { return m_desktopFile; }
    // While the current defaults are being looked up.
    bool isLooking() const { return m_isLooking; }
    // Why nothing can be chosen here; empty when the chooser can work.
    QString unavailableReason() const;

    // Ticks or unticks a family; a done family stays as it is.
    void setSelected(const QString &id, bool selected);
    // Whether a row's checkbox reads as ticked: done, or chosen.
    bool isTicked(const RowState &row) const;
    // The pending types of the ticked rows, row by row.
    QStringList pendingTypes() const;

    // Looks the current defaults up again, and drops done rows from `selected`.
    void refresh();
    // Asks the system to make Halvenor the default for every pending type; nothing while an
    // apply runs or when nothing is pending.
    void apply();
    // Stops an apply before its next question; the types answered so far stay changed.
    void cancel();

    // "Change 5 Types", "Change 1 Type", or "Change" when nothing is pending.
    static QString applyTitle(qsizetype pending);
    // The outcome of a claim of `requested` types of which `opened` open here afterwards.
    static QString outcomeText(qsizetype opened, qsizetype requested);

signals:
    void changed();

private:
    void takeAnswers(const QStringList &types, const QList<QString> &answers);
    void finishApply(const QStringList &requested);

    QList<RowState> m_rows;
    QSet<QString> m_selected;
    std::optional<Progress> m_progress;
    std::optional<QString> m_outcome;
    std::optional<QString> m_desktopFile;
    std::shared_ptr<DefaultApplications> m_system;
    bool m_isLooking = false;
    bool m_lookAgain = false;
    QList<std::function<void()>> m_afterLooking;
    QThreadPool m_pool;
    QFuture<QString> m_lookup;
    QFuture<void> m_claim;
};
