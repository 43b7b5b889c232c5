/*
 * Lays out the running version and the time of the last check at the left and a button at the
 * right, over an update checker it holds by reference. The button hands the check to
 * UpdateCheckReport; the row learns of the outcome through lastCheckChanged, which runs rebuild to
 * write both lines again.
 */
#include "Views/Preferences/UpdateCheckRow.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateCheckReport.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Views/Preferences/PreferencesGroup.h"
#include "Views/RelativeTime.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    // With canCheck() false and updatesItself() true the button is disabled and its tooltip gives
    // the reason; with both false it stays enabled.
    m_checkNow->setEnabled(mayAsk);
    if (!mayAsk)
        m_checkNow->setToolTip(UpdateCheckReport::noKeyText());
    connect(m_checkNow, &QPushButton::clicked, &m_updates, [this] { UpdateCheckReport::present(m_updates); });
    connect(&m_updates, &AppUpdateChecker::lastCheckChanged, this, &UpdateCheckRow::rebuild);
    // The signal reports later changes only, so the first texts are written here.
    rebuild();
}

void UpdateCheckRow::rebuild()
{
    m_version->setText(QStringLiteral("Halvenor ") + ReleaseManifest::runningVersion());
    // The current time is a default argument, evaluated anew at each call.
    m_lastCheck->setText(lastCheckText(m_updates.lastCheck()));
}

QString UpdateCheckRow::lastCheckText(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    if (!lastCheck)
        return tr("Not checked yet");
    return tr("Last checked ") + RelativeTime::relative(*lastCheck, now);
}
