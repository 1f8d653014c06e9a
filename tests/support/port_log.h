#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the host did to a port, in order, with the virtual time it happened at.
struct PortEvent
{
    enum Kind { Settings, Open, Close, Output, Input };
    Kind kind;
    double at; // virtual seconds since the clock was made
    QByteArray bytes;
    QString settings;
};

class PortLog
{
public:
    void append(const PortEvent &event) { m_events.append(event); }
    const QList<PortEvent> &events() const { return m_events; }
    QList<QByteArray> outputs() const;
    int count(PortEvent::Kind kind) const;

private:
    QList<PortEvent> m_events;
};
