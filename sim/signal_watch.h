#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal, so that the program leaves its event loop and
// cleans up (the handler itself only writes a byte to a pipe).
class SignalWatch : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatch(QObject *parent = nullptr);
    ~SignalWatch() override;

signals:
    void stopRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
