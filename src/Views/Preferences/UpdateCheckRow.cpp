#include "Views/Preferences/UpdateCheckRow.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateCheckReport.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Views/Preferences/PreferencesGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

QString counted(qint64 count, const char *one, const char *many, bool past)
{
    const QString amount = count == 1 ? UpdateCheckRow::tr(one) : UpdateCheckRow::tr(many).arg(count);
    return past ? UpdateCheckRow::tr("%1 ago").arg(amount) : UpdateCheckRow::tr("in %1").arg(amount);
}

// One step of the wording: the named word for one unit ("yesterday"), else the count.
QString named(qint64 count, const char *previous, const char *next, const char *one, const char *many, bool past)
{
    if (count == 1)
        return UpdateCheckRow::tr(past ? previous : next);
    return counted(count, one, many, past);
}

} // namespace

UpdateCheckRow::UpdateCheckRow(AppUpdateChecker &updates, QWidget *parent)
    : QWidget(parent), m_updates(updates), m_version(new QLabel),
      m_lastCheck(PreferencesGroup::secondary(QString())), m_checkNow(new QPushButton(tr("Check Now")))
{
    setObjectName(QStringLiteral("updateCheckRow"));
    m_lastCheck->setObjectName(QStringLiteral("lastCheck"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(m_version);
    lines->addWidget(m_lastCheck);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(lines);
    row->addStretch();
    row->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    // A build without the maker's key never asks; the button says so rather than pretending
    // to look. A check it starts is forced, and answered in an alert.
    const bool mayAsk = m_updates.canCheck() || !m_updates.updatesItself();
    m_checkNow->setEnabled(mayAsk);
    if (!mayAsk)
        m_checkNow->setToolTip(UpdateCheckReport::noKeyText());
    connect(m_checkNow, &QPushButton::clicked, &m_updates, [this] { UpdateCheckReport::present(m_updates); });
    connect(&m_updates, &AppUpdateChecker::lastCheckChanged, this, &UpdateCheckRow::rebuild);
    rebuild();
}

void UpdateCheckRow::rebuild()
{
    m_version->setText(QStringLiteral("Halvenor ") + ReleaseManifest::runningVersion());
    m_lastCheck->setText(lastCheckText(m_updates.lastCheck()));
}

QString UpdateCheckRow::lastCheckText(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    if (!lastCheck)
        return tr("Not checked yet");
    return tr("Last checked ") + relative(*lastCheck, now);
}

QString UpdateCheckRow::relative(const QDateTime &moment, const QDateTime &now)
{
    const bool past = moment <= now;
    const qint64 seconds = std::abs(moment.secsTo(now));
    if (seconds < 60)
        return tr("now");
    if (seconds < 3600)
        return counted(seconds / 60, "1 minute", "%1 minutes", past);
    const qint64 days = std::abs(moment.toLocalTime().date().daysTo(now.toLocalTime().date()));
    if (days == 0)
        return counted(seconds / 3600, "1 hour", "%1 hours", past);
    if (days < 7)
        return named(days, "yesterday", "tomorrow", "1 day", "%1 days", past);
    if (days < 30)
        return named(days / 7, "last week", "next week", "1 week", "%1 weeks", past);
    if (days < 365)
        return named(days / 30, "last month", "next month", "1 month", "%1 months", past);
    return named(days / 365, "last year", "next year", "1 year", "%1 years", past);
}
