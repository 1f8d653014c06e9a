#pragma once

#include "link/link_error.h"
#include "link/port_directory.h"

#include <QByteArray>
#include <QString>

// A serial port as the device operations use it: a port number, a settings text such as
// "9600,n,8,1", open and close, and polled reception. Every failure is a LinkError.
//
// Contract shared by every implementation (real ports, network ports, simulated devices):
// - setCommPort() takes slots 1 to kSlotCount and raises kInvalidPortNumber for any other;
//   while open it raises nothing else, and the number takes effect at the next open.
// - setSettings() applies from the next open; an unparsable text raises kSettingNotSupported.
// - setPortOpen(true) on an open port and setPortOpen(false) on a closed one do nothing; an open
//   starts with an empty buffer, whatever the device sent before it.
// - setOutput(), inBufferCount() and input() raise kPortNotOpen on a closed port. Once the far
//   end has gone, every call raises the one error that says so (a network port first hands out
//   what had come), and the close still works.
// - setOutput() has handed every byte to the operating system (or the simulated line) when it
//   returns, without waiting for an event loop and without waiting for the bytes to be sent.
// - inBufferCount() counts every byte received so far, also those that arrived while nobody
//   polled; it is capped at kReceiveBufferSize so that an endless sender cannot grow it forever.
// - input() returns every waiting byte unchanged (0x00 to 0xFF) and empties the buffer.
// - readableDescriptor() may turn readable for bytes that are not data (Telnet's commands): it
//   only says when to look again at inBufferCount().
class SerialPort
{
public:
    static constexpr int kReceiveBufferSize = 4096;

    virtual ~SerialPort() = default;

    virtual void setCommPort(int number) = 0;
    virtual int commPort() const = 0;

    virtual void setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    virtual bool portOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;

    virtual void setOutput(const QByteArray &bytes) = 0;
    virtual int inBufferCount() = 0;
    virtual QByteArray input() = 0;

    // A descriptor that turns readable when bytes (or a hang-up) may have come, for a caller that
    // sleeps until then; -1 while closed, and for ports without one (simulated devices). No
    // default: a wrapper that forgot it would leave its callers sleeping blind.
    virtual int readableDescriptor() const = 0;

protected:
    // The checks that every implementation makes first, so that each refusal has one number and
    // one text whichever port the operator has.

    // `number` when it names a slot; for setCommPort.
    static int checkedCommPort(int number)
    {
        if (number < 1 || number > kSlotCount)
            throw LinkError(LinkError::kInvalidPortNumber,
                            QStringLiteral("Número de porta inválido: %1. Use de %2 a %3.")
                                .arg(number)
                                .arg(1)
                                .arg(kSlotCount));
        return number;
    }

    // For every call that needs the line: writing, counting and reading.
    void requireOpen() const
    {
        if (!portOpen())
            throw LinkError(LinkError::kPortNotOpen, QStringLiteral("A porta não está aberta."));
    }
};
