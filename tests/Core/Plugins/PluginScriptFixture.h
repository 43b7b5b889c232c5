#pragma once

#include "Core/Plugins/PluginRuntime.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// Plug-ins made on the spot: a folder with a main script, and a runtime over it. `Base` is the
// isolated test it builds on (one that also makes git repositories, say).
template <class Base = IsolatedTest>
class PluginScriptFixtureOn : public Base {
protected:
    PluginBundle bundleWith(const QByteArray &script, const QString &name = QStringLiteral("Sample"))
    {
        const QString folder = this->pathFor(QStringLiteral("plugins/%1.halvenorplugin").arg(++m_made));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/main.js"));
        file.open(QIODevice::WriteOnly);
        file.write(script);
        file.close();
        PluginBundle bundle;
        bundle.path = folder;
        bundle.manifest.id = QStringLiteral("com.example.sample%1").arg(m_made);
        bundle.manifest.name = name;
        return bundle;
    }

    std::unique_ptr<PluginRuntime> loaded(const QByteArray &script, PluginHostHandlers handlers = {})
    {
        auto runtime = std::make_unique<PluginRuntime>(bundleWith(script), std::move(handlers));
        const auto outcome = runtime->load();
        EXPECT_TRUE(outcome.has_value()) << (outcome ? QString() : outcome.error().description()).toStdString();
        return runtime;
    }

    // What `source` ends with in the plug-in's context, as a QVariant.
    static QVariant evaluate(PluginRuntime &runtime, const QString &source)
    {
        ScriptContext &context = runtime.scriptContext();
        QVariant value;
        runtime.enter([&] { value = ScriptConversion::toVariant(context.context(), context.evaluate(source)); });
        return value;
    }

    // What `expression` answers: its value as text, the message it threw, or, for a promise,
    // "rejected: " and its reason once it settles.
    static QString outcome(PluginRuntime &runtime, const QString &expression)
    {
        evaluate(runtime, u"var settled = undefined; var answer = (function () { try { var r = "_qs + expression
                              + u"; if (r && typeof r.then === \"function\") { r.then(function (v) { settled = \"resolved: \" + JSON.stringify(v); },"
                                u" function (e) { settled = \"rejected: \" + e; }); return \"promise\"; }"
                                u" return r === undefined ? \"undefined\" : JSON.stringify(r); } catch (e) { return \"threw: \" + e.message; } })();"_qs);
        const QString answer = evaluate(runtime, u"answer"_qs).toString();
        if (answer != u"promise")
            return answer;
        if (!QTest::qWaitFor([&] { return evaluate(runtime, u"settled !== undefined"_qs).toBool(); }, 30'000))
            return u"never settled"_qs;
        return evaluate(runtime, u"settled"_qs).toString();
    }

    static bool waitForLog(PluginRuntime &runtime, const QString &entry, int milliseconds = 30'000)
    {
        return QTest::qWaitFor([&] { return runtime.log().contains(entry); }, milliseconds);
    }

private:
    int m_made = 0;
};

using PluginScriptFixture = PluginScriptFixtureOn<>;
