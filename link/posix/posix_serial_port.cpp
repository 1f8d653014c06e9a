#include "link/posix/posix_serial_port.h"

#include "link/link_error.h"
#include "link/port_directory.h"
#include "link/posix/line_termios.h"
#include "link/posix/port_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

// Without flow control a line always drains; this long without room for a byte means it is stuck.
constexpr int kWriteStallMs = 2000;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

LinkError portInUse(const QString &path)
{
    return LinkError(
        LinkError::kPortInUse,
        QStringLiteral("A porta %1 está sendo utilizada por outro programa.").arg(path));
}

LinkError noSerialPortFound(int commPort)
{
    return LinkError(
        LinkError::kNoSerialPortFound,
        QStringLiteral("Nenhuma porta serial foi encontrada para COM%1. Para indicar a porta, "
                       "defina a variável de ambiente VARLO_COM%1 antes de abrir o programa, por "
                       "exemplo VARLO_COM1=/dev/ttyUSB0.")
            .arg(commPort));
}

LinkError notASerialPort(const QString &path)
{
    return LinkError(LinkError::kNotASerialPort,
                     QStringLiteral("%1 não é uma porta serial.").arg(path));
}

LinkError disconnected(const QString &path)
{
    return LinkError(LinkError::kDeviceDisconnected,
                     QStringLiteral("A porta %1 foi desconectada. Reconecte o cabo ou o adaptador "
                                    "e tente novamente.")
                         .arg(path));
}

LinkError settingNotSupported(const QString &path, const QString &settings)
{
    return LinkError(
        LinkError::kSettingNotSupported,
        QStringLiteral("A porta %1 não aceita a configuração %2.").arg(path, settings));
}

LinkError ioFailure(const QString &path, const QString &reason)
{
    return LinkError(LinkError::kIoFailure,
                     QStringLiteral("Falha de comunicação na porta %1: %2.").arg(path, reason));
}

// The failure of a device that was open and working until now.
LinkError lineFailure(int error, const QString &path)
{
    if (error == EIO || error == ENXIO || error == ENODEV)
        return disconnected(path);
    return ioFailure(path, systemText(error));
}

LinkError openFailure(int error, const QString &path)
{
    switch (error) {
    case EBUSY:
        return portInUse(path);
    case EACCES:
    case EPERM:
        return LinkError(LinkError::kPermissionDenied,
                         QStringLiteral("Sem permissão para abrir a porta %1. O usuário precisa "
                                        "pertencer ao grupo dialout (sudo usermod -aG dialout "
                                        "$USER); depois disso, saia da sessão e entre novamente.")
                             .arg(path));
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EIO:
        return LinkError(LinkError::kNoSuchDevice,
                         QStringLiteral("A porta %1 não existe. Verifique se o cabo ou o adaptador "
                                        "está conectado e se o nome da porta está certo.")
                             .arg(path));
    case EISDIR:
        return notASerialPort(path);
    default:
        return ioFailure(path, systemText(error));
    }
}

// Sets the line and reads it back: the error that refuses it, or none. A device leaves out what
// it cannot hold, and tcsetattr then fails with EINVAL when nothing changed (a pseudo-terminal
// asked only for other data bits or parity), so only what reads back tells a refusal apart.
std::optional<LinkError> applyLine(int fd, const termios &wanted, const QString &path,
                                   const QString &settings)
{
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 && errno != EINVAL)
        return lineFailure(errno, path);
    termios seen{};
    if (tcgetattr(fd, &seen) != 0)
        return lineFailure(errno, path);
    if (!linetermios::holds(wanted, seen))
        return settingNotSupported(path, settings);
    return std::nullopt;
}

} // namespace

PosixSerialPort::PosixSerialPort(const PortDirectory &directory, QString lockDirectory)
    : m_directory(directory)
    , m_lockDirectory(std::move(lockDirectory))
    , m_line(LineSettings::parse(m_settingsText))
{}

PosixSerialPort::~PosixSerialPort()
{
    if (portOpen())
        close();
}

void PosixSerialPort::setCommPort(int number)
{
    m_commPort = checkedCommPort(number);
}

void PosixSerialPort::setSettings(const QString &settings)
{
    m_line = LineSettings::parse(settings);
    m_settingsText = settings;
}

void PosixSerialPort::setPortOpen(bool open)
{
    if (open && !portOpen())
        this->open();
    else if (!open && portOpen())
        close();
}

void PosixSerialPort::open()
{
    const QString path = m_directory.deviceName(m_commPort);
    if (path.isEmpty())
        throw noSerialPortFound(m_commPort);
    if (portlock::lockFileNamesLiveProcess(m_lockDirectory, path))
        throw portInUse(path);

    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw openFailure(errno, path);
    // The error is built (and errno read) before the descriptor is closed.
    const auto giveUp = [fd](const LinkError &error) {
        ::close(fd);
        return error;
    };

    termios original{};
    if (tcgetattr(fd, &original) != 0) {
        // Devices without a line discipline answer ENOTTY, or EINVAL (a random source).
        throw giveUp(errno == ENOTTY || errno == EINVAL ? notASerialPort(path)
                                                        : lineFailure(errno, path));
    }
    const portlock::Exclusive hold = portlock::takeExclusive(fd);
    switch (hold) {
    case portlock::Exclusive::HeldElsewhere:
        throw giveUp(portInUse(path));
    case portlock::Exclusive::Failed:
        throw giveUp(lineFailure(errno, path));
    case portlock::Exclusive::Taken:
    case portlock::Exclusive::TakenByFlockAlone:
        break;
    }
    const std::optional<termios> wanted = linetermios::forLine(original, m_line);
    const std::optional<LinkError> refused = wanted ? applyLine(fd, *wanted, path, m_settingsText)
                                                    : settingNotSupported(path, m_settingsText);
    if (refused) {
        // What the device did take must not outlive an opening that failed.
        tcsetattr(fd, TCSANOW, &original);
        portlock::releaseExclusive(fd, hold);
        throw giveUp(*refused);
    }
    // Bytes from before this opening answer nothing we are about to send.
    tcflush(fd, TCIFLUSH);

    m_fd = fd;
    m_hold = hold;
    m_path = path;
    m_original = original;
    m_received.clear();
}

void PosixSerialPort::close()
{
    // After the drain, so that the last bytes do not go out at the restored settings' speed.
    tcsetattr(m_fd, TCSADRAIN, &m_original);
    portlock::releaseExclusive(m_fd, m_hold);
    ::close(m_fd);
    m_fd = -1;
    m_received.clear();
}

void PosixSerialPort::setOutput(const QByteArray &bytes)
{
    requireOpen();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno != EAGAIN)
            throw lineFailure(errno, m_path);
        else
            waitUntilWritable();
    }
}

void PosixSerialPort::waitUntilWritable()
{
    pollfd p{m_fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, kWriteStallMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        throw lineFailure(errno, m_path);
    if (p.revents & (POLLHUP | POLLERR))
        throw disconnected(m_path);
    if (ready == 0) {
        // Dropping what cannot go out keeps the close that follows from waiting on a stuck line.
        tcflush(m_fd, TCOFLUSH);
        throw ioFailure(m_path, QStringLiteral("a porta parou de aceitar dados para enviar"));
    }
}

void PosixSerialPort::receive()
{
    char chunk[kReceiveBufferSize];
    while (m_received.size() < kReceiveBufferSize) {
        const ssize_t n = ::read(m_fd, chunk, size_t(kReceiveBufferSize - m_received.size()));
        if (n > 0)
            m_received.append(chunk, n);
        else if (n == 0)
            throw disconnected(m_path);
        else if (errno == EAGAIN)
            return;
        else if (errno != EINTR)
            throw lineFailure(errno, m_path);
    }
    // The rest stays in the system until input() makes room, but a hang-up must still show.
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
        throw disconnected(m_path);
}

int PosixSerialPort::inBufferCount()
{
    requireOpen();
    receive();
    return int(m_received.size());
}

QByteArray PosixSerialPort::input()
{
    requireOpen();
    receive();
    return std::exchange(m_received, QByteArray());
}
