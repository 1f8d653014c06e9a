#pragma once

#include "ops/outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// The process's exit statuses.
namespace exitstatus {
inline constexpr int kSuccess = 0;
inline constexpr int kNotDone = 1; // a device not found, or a write it did not take
inline constexpr int kUsage = 2;
inline constexpr int kPortInUse = 3;
inline constexpr int kError = 4;
} // namespace exitstatus

enum class Outcome { Succeeded, NotFound, Refused, PortInUse, Failed };

// How the work on one port ended.
struct PortResult
{
    QString port; // as given on the command line
    Outcome outcome = Outcome::Failed;
    bool found = false;                    // the last read found the device
    std::optional<bool> written;           // only for a write
    QString settings;                      // the device's, when found: "9600,n,8,1"
    std::optional<ops::Protocol> protocol; // the device's, when found
    QString settingsBefore; // for a write: the device's settings when it was first found
    QString status;         // the outcome in words
    QString detail;         // the last failed exchange, if any
    int errorNumber = 0;    // of an unexpected error
    double elapsed = 0;     // seconds
};

int exitStatus(Outcome outcome);
// The status of the whole call: the gravest of its ports'.
int exitStatus(const QList<PortResult> &results);

// The device's settings and protocol when it was found, then the outcome unless it is a plain
// successful read.
QStringList resultFields(const PortResult &result);
// The port and its result fields, tab-separated.
QString resultLine(const PortResult &result);
// One JSON object on one line.
QByteArray resultJson(const PortResult &result);

} // namespace cli
