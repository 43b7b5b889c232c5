/*
 * Runs and describes a command through its callbacks, asking actsOn before any of them is handed
 * the target, since those the templates build dereference their cast unchecked.
 */
#include "Platform/Command.h"

QString Command::category() const
{
    return id.section(QLatin1Char('.'), 0, 0);
}

bool Command::isEnabled(const QObject *target) const
{
    return actsOn(target) && (!enabledOn || enabledOn(target));
}

bool Command::perform(QObject *target) const
{
    if (!actsOn(target))
        return false;
    // A list command run without an entry gets an invalid QVariant; withArgument leaves performOn
    // empty, so calling that instead would throw.
    if (performWithArgumentOn)
        performWithArgumentOn(target, QVariant());
    else
        performOn(target);
    return true;
}

bool Command::perform(QObject *target, const QVariant &argument) const
{
    if (!performWithArgumentOn)
        return perform(target);
    if (!actsOn(target))
        return false;
    performWithArgumentOn(target, argument);
    return true;
}

bool Command::isChecked(const QObject *target, const QVariant &argument) const
{
    return checkedOn && actsOn(target) && checkedOn(target, argument);
}

QString Command::titleFor(const QObject *target) const
{
    return titleOn && actsOn(target) ? titleOn(target) : title;
}

QList<QKeySequence> Command::standardFirst(QKeySequence::StandardKey standard, QList<QKeySequence> keys)
{
    const QKeySequence preferred(standard);
    const qsizetype index = keys.indexOf(preferred);
    // Index 0 is already in front, and -1 means the desktop's key is not among these.
    if (index > 0)
        keys.move(index, 0);
    return keys;
}
