#pragma once

#include "link/event_pump.h"

#include <QString>
#include <QTest>
#include <memory>

// The two kinds of thread that wait for a device, for tests that hold both to the same rules.
namespace pumpkinds {

// A "kind" column with one row per kind: a thread without windows, the window thread.
inline void addRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("without windows") << QStringLiteral("null");
    QTest::newRow("window thread") << QStringLiteral("qt");
}

inline std::unique_ptr<EventPump> make(const QString &kind)
{
    if (kind == u"qt")
        return std::make_unique<QtEventPump>();
    return std::make_unique<NullEventPump>();
}

} // namespace pumpkinds
