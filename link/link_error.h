#pragma once

#include <QString>
#include <exception>
#include <string>

// The one failure type of the device link: a number the operations can tell apart (8005 means the
// port is held by another program) and a description in Portuguese that an operator can act on.
class LinkError : public std::exception
{
public:
    // Each kind of failure has a number of its own, shown beside its description so that an
    // operator can report it; only kPortInUse changes what the operations do.
    static constexpr int kInvalidPortNumber = 8002;
    static constexpr int kPortInUse = 8005;
    static constexpr int kPortNotOpen = 8012;
    static constexpr int kSettingNotSupported = 8015;
    static constexpr int kPermissionDenied = 8020;
    static constexpr int kNoSuchDevice = 8021;
    static constexpr int kNotASerialPort = 8022;
    static constexpr int kDeviceDisconnected = 8023;
    static constexpr int kIoFailure = 8024;
    static constexpr int kNoSerialPortFound = 8025;
    // Network ports (rfc2217://HOST:PORT).
    static constexpr int kConnectionRefused = 8026;
    static constexpr int kHostUnreachable = 8027;
    static constexpr int kNoRfc2217Answer = 8028;
    static constexpr int kNetworkSettingRefused = 8029;
    static constexpr int kConnectionClosed = 8030;

    LinkError(int number, QString description)
        : m_number(number)
        , m_description(std::move(description))
        , m_what(m_description.toStdString())
    {}

    // The one error for a settings text that no port takes, whichever parser refused it.
    static LinkError invalidSettings(const QString &settings)
    {
        return LinkError(kSettingNotSupported,
                         QStringLiteral("Configuração serial inválida: \"%1\".").arg(settings));
    }

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    std::string m_what;
};
