#pragma once

#include "../EditorAreaFixture.h"

#include "Core/Documents/SymbolList.h"
#include "Core/Documents/SymbolRefresh.h"
#include "Views/Sidebar/SidebarListView.h"
#include "Views/Sidebar/SidebarRowModel.h"

#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>

// A window model with real editor sessions, a symbol extraction that lists the lines starting
// with "fn " or "class ", and symbol runs that wait until the test lets them finish.
class SidebarFixture : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        SymbolRefresh::setExtractor([](QStringView text, const LanguageDefinition &) {
            QList<DocumentSymbol> symbols;
            qint64 offset = 0;
            qint64 line = 1;
            for (const QStringView content : text.split(u'\n')) {
                for (const QString &kind : {QStringLiteral("fn"), QStringLiteral("class")})
                    if (content.startsWith(QString(kind + u' ')))
                        symbols.append({QUuid::createUuid(), content.mid(kind.size() + 1).toString(), kind == u"fn" ? QStringLiteral("func") : kind, line, offset});
                offset += content.size() + 1;
                ++line;
            }
            return symbols;
        });
        workspace->symbols().setRunner([this](std::function<void()> job) { pendingRuns.append(std::move(job)); });
    }

    void TearDown() override
    {
        SymbolRefresh::setExtractor({});
        EditorAreaFixture::TearDown();
    }

    // Finishes the symbol run started `index`-th of those still waiting, and delivers it.
    void finishRun(qsizetype index = 0)
    {
        ASSERT_LT(index, pendingRuns.size());
        std::function<void()> job = pendingRuns.takeAt(index);
        job();
        settle();
    }

    // Lets the pane's delayed steps (a symbol refresh after a tab change) run.
    void waitForPanes()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !workspace->symbols().isRefreshSoonPending(); }, EventWaits::deadlineMs));
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }

    static void click(QWidget &widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&widget, button, Qt::NoModifier, at);
    }

    static void clickRow(SidebarListView &list, int row)
    {
        click(*list.viewport(), list.rowRect(row).center());
    }

    QList<std::function<void()>> pendingRuns;
};
