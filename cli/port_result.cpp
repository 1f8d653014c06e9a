/*
 * Turns each port's result into the process exit status and into text: a tab-separated line, or a
 * compact JSON object on one line. The exit status of a whole run is the gravest of its ports'.
 */
#include "cli/port_result.h"

#include "cli/requested_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace cli {

int exitStatus(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Succeeded:
        return exitstatus::kSuccess;
    case Outcome::NotFound:
    case Outcome::Refused:
        return exitstatus::kNotDone;
    case Outcome::PortInUse:
        return exitstatus::kPortInUse;
    case Outcome::Failed:
        break;
    }
    // Failed, and any value outside the enum, gives kError.
    return exitstatus::kError;
}

int exitStatus(const QList<PortResult> &results)
{
    int status = exitstatus::kSuccess;
    for (const PortResult &result : results)
        status = std::max(status, exitStatus(result.outcome));
    return status;
}

namespace {

QString statusWithDetail(const PortResult &result)
{
    if (result.detail.isEmpty())
        return result.status;
    return QStringLiteral("%1 (%2)").arg(result.status, result.detail);
}

} // namespace

QStringList resultFields(const PortResult &result)
{
    QStringList fields;
    if (result.found)
        fields << result.settings << protocolName(result.protocol);
    // An unset `written` marks a read; a successful read prints only settings and protocol.
    const bool plainRead = !result.written.has_value() && result.outcome == Outcome::Succeeded;
    if (!plainRead)
        fields << statusWithDetail(result);
    return fields;
}

QString resultLine(const PortResult &result)
{
    return (QStringList{result.port} + resultFields(result)).join(QLatin1Char('\t'));
}

QByteArray resultJson(const PortResult &result)
{
    QJsonObject object{
        {QStringLiteral("port"), result.port},
        {QStringLiteral("found"), result.found},
        {QStringLiteral("settings"), result.found ? QJsonValue(result.settings) : QJsonValue()},
        {QStringLiteral("protocol"),
         result.found ? QJsonValue(protocolName(result.protocol)) : QJsonValue()},
        {QStringLiteral("status"), result.status},
        {QStringLiteral("elapsed"), std::round(result.elapsed * 1000) / 1000},
    };
    if (result.written)
        object.insert(QStringLiteral("written"), *result.written);
    if (!result.detail.isEmpty())
        object.insert(QStringLiteral("detail"), result.detail);
    // Zero means no unexpected error, and the key is left out.
    if (result.errorNumber != 0)
        object.insert(QStringLiteral("error"), result.errorNumber);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace cli
